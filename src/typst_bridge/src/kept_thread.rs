//! Jobs on threads kept for later jobs. A thread that ends first hands its allocator heap
//! back, millions of instructions for one that allocated much, and whoever joins it waits
//! for that; a process that lives for one conversion never pays it.

use std::panic::{catch_unwind, AssertUnwindSafe};
use std::sync::mpsc::{channel, Receiver, Sender};
use std::sync::Mutex;

/// The work, and where its end is told.
type Job = (Box<dyn FnOnce() + Send>, Sender<()>);

/// Past this many waiting threads, a finished one ends instead.
const IDLE_KEPT: usize = 16;

static IDLE: Mutex<Vec<Sender<Job>>> = Mutex::new(Vec::new());

/// A job on a kept thread, running beside its caller until dropped, which waits for it.
/// Shared between threads as part of a world, hence the lock no one else takes.
pub struct KeptJob(Option<Mutex<Receiver<()>>>);

impl KeptJob {
    /// Runs on the caller's thread when no thread starts. A panic ends the job, not the
    /// thread.
    pub fn start(work: impl FnOnce() + Send + 'static) -> Self {
        let (done, finished) = channel();
        match give((Box::new(work), done)) {
            Ok(()) => Self(Some(Mutex::new(finished))),
            Err((work, _)) => {
                let _ = catch_unwind(AssertUnwindSafe(work));
                Self(None)
            }
        }
    }
}

impl Drop for KeptJob {
    fn drop(&mut self) {
        if let Some(finished) = self.0.take() {
            // An error too means the job is over: its end of the channel is gone.
            let finished = finished.into_inner().unwrap_or_else(|poisoned| poisoned.into_inner());
            let _ = finished.recv();
        }
    }
}

fn give(job: Job) -> Result<(), Job> {
    let idle = IDLE.lock().ok().and_then(|mut idle| idle.pop());
    let Some(thread) = idle.or_else(start_thread) else {
        return Err(job);
    };
    thread.send(job).map_err(|refused| refused.0)
}

fn start_thread() -> Option<Sender<Job>> {
    let (jobs, incoming) = channel::<Job>();
    let again = jobs.clone();
    let serve = move || {
        while let Ok((work, done)) = incoming.recv() {
            let _ = catch_unwind(AssertUnwindSafe(work));
            // Among the idle before the caller hears of the end, so that its next jobs
            // find this thread.
            let kept = IDLE.lock().is_ok_and(|mut idle| {
                let room = idle.len() < IDLE_KEPT;
                if room {
                    idle.push(again.clone());
                }
                room
            });
            let _ = done.send(());
            if !kept {
                return;
            }
        }
    };
    std::thread::Builder::new().spawn(serve).ok()?;
    Some(jobs)
}

#[cfg(test)]
mod tests {
    use super::KeptJob;
    use std::sync::{Arc, Mutex};
    use std::thread::ThreadId;

    fn thread_of_job(work: impl FnOnce() + Send + 'static) -> ThreadId {
        let seen = Arc::new(Mutex::new(None));
        let into = Arc::clone(&seen);
        drop(KeptJob::start(move || {
            work();
            *into.lock().unwrap() = Some(std::thread::current().id());
        }));
        let id = seen.lock().unwrap().take();
        id.expect("the job ran before its drop returned")
    }

    #[test]
    fn jobs_run_beside_the_caller_on_a_thread_kept_between_them() {
        let first = thread_of_job(|| {});
        assert_ne!(first, std::thread::current().id());
        // Other tests' jobs may take the first thread meanwhile; one of a few comes back.
        let again = (0..8).map(|_| thread_of_job(|| {})).any(|id| id == first);
        assert!(again);
    }

    #[test]
    fn a_job_that_panics_ends_and_leaves_its_thread_serving() {
        let panicked = std::panic::catch_unwind(|| drop(KeptJob::start(|| panic!("the job's own failure"))));
        assert!(panicked.is_ok());
        let _ = thread_of_job(|| {});
    }
}
