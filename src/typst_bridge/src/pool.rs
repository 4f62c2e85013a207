//! The engine's worker pool, sized once before its first use.
//!
//! One worker per core loses on this engine: its workers contend on shared caches, and
//! a 100-slide deck compiled slower on 8 cores than pinned to 2. Past a few workers
//! there is no gain left (see bench/pptx_pdf/RESULTS.md).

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

#[cfg(test)]
mod tests {
    use super::worker_count;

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
