//! A compilation that lets go of the markup's syntax tree once it is evaluated.
//!
//! The engine's own entry holds the main source until the last layout pass. For a long
//! document that tree is tens of megabytes that layout never reads, so here the same
//! steps run (evaluate once, lay out until introspection settles, at most five times)
//! with the source dropped from the world in between. The world gives out no main
//! source afterwards: it compiles once. A main source read in parts has them evaluated
//! side by side first.

use comemo::{Track, Tracked};
use rayon::prelude::*;
use typst::diag::{At, SourceDiagnostic, SourceResult};
use typst::engine::{Engine, Route, Sink, Traced};
use typst::foundations::{Content, StyleChain, Target, TargetElem};
use typst::introspection::Introspector;
use typst::layout::PagedDocument;
use typst::syntax::{Source, Span};
use typst::{World, ROUTINES};

use crate::world::BridgeWorld;

const MAX_LAYOUTS: usize = 5;

/// Gives the pages freed on this thread back to the system: the layout threads
/// allocate from arenas of their own and would not reuse them.
fn return_freed_memory() {
    #[cfg(all(target_os = "linux", target_env = "gnu"))]
    {
        extern "C" {
            fn malloc_trim(pad: usize) -> i32;
        }
        // SAFETY: glibc's malloc_trim takes any pad and only releases free pages.
        unsafe { malloc_trim(0) };
    }
}

/// Takes the syntax tree apart on a thread of its own: for a long document that is
/// milliseconds the layout need not wait for. When no thread starts, the refused closure
/// drops the tree here.
fn release_in_background(main: (Option<Source>, Vec<Source>)) {
    let release = move || {
        drop(main);
        return_freed_memory();
    };
    if std::thread::Builder::new().spawn(release).is_err() {
        return_freed_memory();
    }
}

fn without_repeats(mut errors: Vec<SourceDiagnostic>) -> Vec<SourceDiagnostic> {
    let mut seen = std::collections::HashSet::new();
    errors.retain(|e| seen.insert((e.span, e.message.clone())));
    errors
}

pub fn compile_releasing_main(world: &BridgeWorld) -> Result<PagedDocument, Vec<SourceDiagnostic>> {
    compile(world).map_err(|errors| without_repeats(errors.into_iter().collect()))
}

type TrackedWorld<'a> = Tracked<'a, dyn World + 'a>;

fn evaluate_main(world: &BridgeWorld, tracked: TrackedWorld, traced: &Traced, sink: &mut Sink) -> SourceResult<Content> {
    let main = world.source(world.main()).at(Span::detached())?;
    let module = typst_eval::eval(&ROUTINES, tracked, traced.track(), sink.track_mut(), Route::default().track(), &main)?;
    Ok(module.content())
}

/// Evaluates a split main source's parts side by side first, into the engine's memo,
/// where the main source's includes find them. Should a split source fail, the markup is
/// evaluated whole, so that what is reported is what it alone gives.
fn evaluate(world: &BridgeWorld, tracked: TrackedWorld, traced: &Traced, sink: &mut Sink) -> SourceResult<Content> {
    let parts = world.parts();
    if parts.is_empty() {
        return evaluate_main(world, tracked, traced, sink);
    }
    let parts_evaluate = parts.par_iter().all(|part| {
        let mut part_sink = Sink::new();
        typst_eval::eval(&ROUTINES, tracked, traced.track(), part_sink.track_mut(), Route::default().track(), part)
            .is_ok()
    });
    drop(parts);
    if parts_evaluate {
        let mut split_sink = Sink::new();
        if let Ok(content) = evaluate_main(world, tracked, traced, &mut split_sink) {
            sink.extend_from_sink(split_sink);
            return Ok(content);
        }
    }
    world.join_parts();
    evaluate_main(world, tracked, traced, sink)
}

fn compile(world: &BridgeWorld) -> SourceResult<PagedDocument> {
    let tracked = (world as &dyn World).track();
    let traced = Traced::default();
    let mut sink = Sink::new();
    let library = world.library();
    let base = StyleChain::new(&library.styles);
    let target = TargetElem::target.set(Target::Paged).wrap();
    let styles = base.chain(&target);

    let content = evaluate(world, tracked, &traced, &mut sink)?;
    release_in_background(world.take_main());

    let empty = Introspector::default();
    let mut introspector = &empty;
    let mut document: PagedDocument;
    let mut layouts = 0;
    let mut subsink;
    loop {
        subsink = Sink::new();
        let constraint = comemo::Constraint::new();
        let mut engine = Engine {
            world: tracked,
            introspector: introspector.track_with(&constraint),
            traced: traced.track(),
            sink: subsink.track_mut(),
            route: Route::default(),
            routines: &ROUTINES,
        };
        document = typst_layout::layout_document(&mut engine, &content, styles)?;
        introspector = &document.introspector;
        layouts += 1;
        if constraint.validate(introspector) || layouts >= MAX_LAYOUTS {
            break;
        }
    }
    sink.extend_from_sink(subsink);
    let delayed = sink.delayed();
    if !delayed.is_empty() {
        return Err(delayed);
    }
    Ok(document)
}
