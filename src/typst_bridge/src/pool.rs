//! The engine's worker pools: the global one, sized once before its first use, and the
//! private one-worker pools of compiles that run side by side.
//!
//! One worker per core loses on this engine for a single document: its workers contend
//! on shared caches, and a 100-slide deck compiled slower on 8 cores than pinned to 2.
//! Past a few workers there is no gain left (see bench/pptx_pdf/RESULTS.md). Several
//! documents at once do use every core, as long as none waits on another's workers.

use std::cell::RefCell;
use std::sync::Once;

/// Workers the engine gets at most, whatever the number of cores.
const MAX_WORKERS: usize = 4;

/// Workers for `cores` usable cores, or the count the environment names.
fn worker_count(cores: usize, explicit: Option<&str>) -> usize {
    match explicit.map(str::trim).and_then(|v| v.parse::<usize>().ok()) {
        Some(n) if n > 0 => n,
        _ => cores.clamp(1, MAX_WORKERS),
    }
}

/// Builds the engine's global pool; later calls do nothing.
pub fn ensure() {
    static ONCE: Once = Once::new();
    ONCE.call_once(|| {
        let cores = std::thread::available_parallelism().map_or(1, |n| n.get());
        let explicit = std::env::var("RAYON_NUM_THREADS").ok();
        let workers = worker_count(cores, explicit.as_deref());
        // Fails only when the pool already exists; the engine then keeps that one.
        let _ = rayon::ThreadPoolBuilder::new().num_threads(workers).build_global();
    });
}

/// Stack of a private worker: what the caller's own threads get by default, since the
/// whole compile runs there rather than on the caller's thread.
const PRIVATE_STACK_BYTES: usize = 8 << 20;

thread_local! {
    /// The calling thread's own worker, kept while the thread lives: a worker started for
    /// each compile would lay out every piece on fresh stack and heap pages.
    static PRIVATE: RefCell<Option<rayon::ThreadPool>> = const { RefCell::new(None) };
}

fn private_pool() -> Result<rayon::ThreadPool, String> {
    rayon::ThreadPoolBuilder::new()
        .num_threads(1)
        .stack_size(PRIVATE_STACK_BYTES)
        .thread_name(|_| "typst-piece".to_string())
        .build()
        .map_err(|e| format!("could not start a compile thread: {e}"))
}

/// Runs `op` on a pool of one worker of the calling thread's own, so the engine's
/// parallel steps inside it run one after another there instead of queueing behind other
/// compiles on the global pool. A panic in `op` resumes on the caller's thread.
pub fn run_alone<R: Send>(op: impl FnOnce() -> R + Send) -> Result<R, String> {
    PRIVATE.with(|slot| {
        if slot.borrow().is_none() {
            let pool = private_pool()?;
            *slot.borrow_mut() = Some(pool);
        }
        let pool = slot.borrow();
        Ok(pool.as_ref().expect("pool was just made").install(op))
    })
}

#[cfg(test)]
mod tests {
    use super::{run_alone, worker_count};

    #[test]
    fn run_alone_keeps_inner_parallel_work_on_its_own_worker() {
        // Both halves of a join, and every item of a parallel iterator, run on the
        // private worker: none goes to the global pool.
        let caller = std::thread::current().id();
        let (worker, threads) = run_alone(|| {
            use rayon::prelude::*;
            let worker = std::thread::current().id();
            let (a, b) = rayon::join(|| std::thread::current().id(), || std::thread::current().id());
            let mut threads: Vec<_> = (0..64).into_par_iter().map(|_| std::thread::current().id()).collect();
            threads.extend([a, b]);
            (worker, threads)
        })
        .expect("pool starts");
        assert_ne!(worker, caller);
        assert!(threads.iter().all(|&t| t == worker));
        assert_eq!(run_alone(|| rayon::current_num_threads()).unwrap(), 1);
    }

    #[test]
    fn run_alone_keeps_one_worker_for_its_caller() {
        // Calls from one thread share its worker; another thread gets one of its own.
        let first = run_alone(|| std::thread::current().id()).unwrap();
        let again = run_alone(|| std::thread::current().id()).unwrap();
        let elsewhere = std::thread::spawn(|| run_alone(|| std::thread::current().id()).unwrap()).join().unwrap();
        assert_eq!(first, again);
        assert_ne!(first, elsewhere);
    }

    #[test]
    fn run_alone_passes_a_panic_to_the_caller() {
        let caught = std::panic::catch_unwind(|| run_alone(|| panic!("inside")));
        let payload = caught.expect_err("the panic reaches the caller");
        assert_eq!(payload.downcast_ref::<&str>(), Some(&"inside"));
        // The worker outlives the panic and takes the next compile.
        assert_eq!(run_alone(|| 7).unwrap(), 7);
    }

    #[test]
    fn worker_count_cases() {
        let cases: &[(usize, Option<&str>, usize)] = &[
            (8, None, 4),
            (2, None, 2),
            (1, None, 1),
            (0, None, 1),
            (64, None, 4),
            (8, Some("6"), 6),
            (2, Some("16"), 16),
            (8, Some(" 1 "), 1),
            (8, Some("0"), 4),
            (8, Some("many"), 4),
            (8, Some(""), 4),
        ];
        for &(cores, explicit, expected) in cases {
            assert_eq!(worker_count(cores, explicit), expected, "cores {cores}, env {explicit:?}");
        }
    }
}
