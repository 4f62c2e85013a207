//! A long markup read and evaluated on several threads.
//!
//! The engine parses and evaluates one source on one thread. Where the writer marked
//! runs of whole top-level blocks, the main source includes them as parts instead, and
//! each part imports the preamble's bindings; the parts are parsed side by side, and
//! evaluated side by side before the main source, whose includes then find them in the
//! engine's memo. A part that could change what follows it (a rule or a binding at its
//! top level) or that does not parse keeps the markup whole: a split must never change
//! a page. Parts handed over while the writer is still at work are parsed meanwhile.

use std::panic::{catch_unwind, AssertUnwindSafe};
use std::sync::mpsc::{sync_channel, Receiver};

use rayon::prelude::*;
use typst::syntax::{FileId, Source, SyntaxKind, SyntaxNode, VirtualPath};

/// The preamble's bindings, which every part imports.
const DEFINITIONS: &str = "zvk-definitions.typ";

/// The markup as the writer gave it, with the places it may be split at.
pub struct SplitRequest<'a> {
    pub text: &'a str,
    /// Where the preamble and its bindings end.
    pub definitions_end: usize,
    /// Runs of whole blocks, in order, none overlapping another or the preamble.
    pub ranges: &'a [(usize, usize)],
}

/// The main source and the sources it includes, all parsed.
pub struct SplitSources {
    pub main: Source,
    /// The definitions first, then the parts in the order the main source includes them.
    pub included: Vec<Source>,
}

fn part_name(index: usize) -> String {
    format!("zvk-part-{index}.typ")
}

fn part_text(run: &str) -> String {
    format!("#import \"/{DEFINITIONS}\": *\n{run}")
}

/// Parts parsed on the engine's workers while the rest of the markup is written. Each
/// is used only where the finished markup holds the same run at the same place in the
/// order; any other part is parsed with the rest.
#[derive(Default)]
pub struct EarlyParts {
    parsing: Vec<Option<Receiver<Source>>>,
}

impl EarlyParts {
    /// Starts parsing the `index`th run; a parse that panics leaves the run to the later one.
    pub fn add(&mut self, index: usize, run: &str) {
        crate::pool::ensure();
        let (sent, received) = sync_channel(1);
        let text = part_text(run);
        rayon::spawn(move || {
            if let Ok(source) = catch_unwind(AssertUnwindSafe(|| Source::new(file_id(&part_name(index)), text))) {
                // The markup may have been given up meanwhile: nobody then waits for the part.
                let _ = sent.send(source);
            }
        });
        if self.parsing.len() <= index {
            self.parsing.resize_with(index + 1, || None);
        }
        self.parsing[index] = Some(received);
    }

    /// The first `count` parts, waiting for those still parsed. It blocks, so the caller
    /// must not be one of the workers.
    fn wait(mut self, count: usize) -> Vec<Option<Source>> {
        self.parsing.resize_with(count, || None);
        self.parsing.into_iter().map(|part| part.and_then(|received| received.recv().ok())).collect()
    }
}

fn file_id(name: &str) -> FileId {
    FileId::new(None, VirtualPath::new(name))
}

/// Whether a file's name is one the split sources take.
pub fn reserves(name: &str) -> bool {
    name == DEFINITIONS || name.starts_with("zvk-part-")
}

fn ranges_fit(request: &SplitRequest) -> bool {
    let text = request.text;
    let mut end = request.definitions_end;
    if !text.is_char_boundary(end) {
        return false;
    }
    request.ranges.iter().all(|&(begin, stop)| {
        let fits = begin >= end && begin < stop && stop <= text.len();
        let fits = fits && text.is_char_boundary(begin) && text.is_char_boundary(stop);
        end = stop;
        fits
    })
}

/// The texts of the main source and of its included sources, or none when the ranges do
/// not fit the text.
fn split_texts(request: &SplitRequest) -> Option<(String, Vec<String>)> {
    if request.ranges.is_empty() || !ranges_fit(request) {
        return None;
    }
    let text = request.text;
    let mut main = String::with_capacity(request.definitions_end + 64 * request.ranges.len());
    let mut included = Vec::with_capacity(request.ranges.len() + 1);
    included.push(text[..request.definitions_end].to_string());
    let mut copied = 0;
    for (k, &(begin, end)) in request.ranges.iter().enumerate() {
        main.push_str(&text[copied..begin]);
        // The semicolon ends the include wherever the markup goes on.
        main.push_str(&format!("#include \"/{}\";", part_name(k)));
        included.push(part_text(&text[begin..end]));
        copied = end;
    }
    main.push_str(&text[copied..]);
    Some((main, included))
}

/// A part stands on its own when nothing at its top level reaches past its end, and
/// when it parses.
fn stands_alone(part: &Source) -> bool {
    let root = part.root();
    if root.erroneous() {
        return false;
    }
    // The first import is the part's own, of the definitions.
    let mut imports = 0;
    root.children().all(|node| match node.kind() {
        SyntaxKind::ModuleImport => {
            imports += 1;
            imports == 1
        }
        SyntaxKind::SetRule | SyntaxKind::ShowRule | SyntaxKind::LetBinding | SyntaxKind::ModuleInclude => false,
        _ => true,
    })
}

/// Whether the main source includes every part once, and while it is evaluated: an
/// include in a closure or a context expression would be evaluated at layout, after the
/// parts are let go of, and one in a loop or a condition any number of times.
fn includes_each_part_at_once(main: &Source, parts: usize) -> bool {
    fn count(node: &SyntaxNode, eager: bool, found: &mut usize) -> bool {
        if node.kind() == SyntaxKind::ModuleInclude {
            *found += 1;
            return eager;
        }
        let eager = eager
            && matches!(
                node.kind(),
                SyntaxKind::Markup
                    | SyntaxKind::ContentBlock
                    | SyntaxKind::CodeBlock
                    | SyntaxKind::Code
                    | SyntaxKind::FuncCall
                    | SyntaxKind::Args
                    | SyntaxKind::Named
            );
        node.children().all(|child| count(child, eager, found))
    }
    let mut found = 0;
    count(main.root(), true, &mut found) && found == parts
}

/// Parses the split markup on the engine's workers, but for the parts parsed early;
/// none when it is better kept whole.
pub fn split(request: &SplitRequest, main_id: FileId, early: EarlyParts) -> Option<SplitSources> {
    let (main_text, included_texts) = split_texts(request)?;
    let names: Vec<String> =
        std::iter::once(DEFINITIONS.to_string()).chain((0..request.ranges.len()).map(part_name)).collect();
    let early = std::iter::once(None).chain(early.wait(request.ranges.len())).collect::<Vec<_>>();
    let (main, included) = rayon::join(
        || Source::new(main_id, main_text),
        || {
            included_texts
                .into_par_iter()
                .zip(names.par_iter())
                .zip(early)
                .map(|((text, name), early)| match early {
                    Some(source) if source.text() == text => source,
                    _ => Source::new(file_id(name), text),
                })
                .collect::<Vec<_>>()
        },
    );
    let whole = main.root().erroneous()
        || !includes_each_part_at_once(&main, request.ranges.len())
        || !included[1..].iter().all(stands_alone) || included[0].root().erroneous();
    (!whole).then_some(SplitSources { main, included })
}

#[cfg(test)]
mod tests {
    use super::*;

    fn request<'a>(text: &'a str, definitions_end: usize, ranges: &'a [(usize, usize)]) -> SplitRequest<'a> {
        SplitRequest { text, definitions_end, ranges }
    }

    #[test]
    fn parts_hold_the_marked_runs_and_the_main_source_includes_them() {
        // The last run is followed at once by more markup.
        let text = "#let a = 1\n#[\n#block[x]\n#block[y]\n#block[z]#context [w]\n]\n";
        let x = text.find("#block[x]").unwrap();
        let z = text.find("#block[z]").unwrap();
        let ranges = [(x, x + 9), (x + 10, z + 9)];
        let sources = split(&request(text, 11, &ranges), file_id("main.typ"), EarlyParts::default()).expect("split");
        assert_eq!(sources.main.text(), "#let a = 1\n#[\n#include \"/zvk-part-0.typ\";\n#include \"/zvk-part-1.typ\";#context [w]\n]\n");
        assert_eq!(sources.included[0].text(), "#let a = 1\n");
        assert_eq!(sources.included[2].text(), "#import \"/zvk-definitions.typ\": *\n#block[y]\n#block[z]");
    }

    #[test]
    fn markup_is_kept_whole_when_a_part_could_reach_past_its_end() {
        let main = file_id("main.typ");
        for body in ["#set text(red)\n#block[x]", "#let b = 2\n#block[x]", "#show par: none\n#block[x]",
                     "#include \"other.typ\"", "#block[x", "#import \"other.typ\": *"] {
            let text = format!("#let a = 1\n{body}\n");
            let ranges = [(11, 11 + body.len())];
            assert!(split(&request(&text, 11, &ranges), main, EarlyParts::default()).is_none(), "{body}");
        }
    }

    #[test]
    fn markup_is_kept_whole_when_a_part_would_be_included_later_or_more_than_once() {
        let main = file_id("main.typ");
        for (before, after) in [("#context [", "]"), ("#let f() = [", "]"), ("#for i in range(2) [", "]"),
                                ("#if true [", "]"), ("#show: it => [", "]")] {
            let text = format!("#let a = 1\n{before}#block[x]{after}\n");
            let begin = 11 + before.len();
            let ranges = [(begin, begin + 9)];
            assert!(split(&request(&text, 11, &ranges), main, EarlyParts::default()).is_none(), "{before}");
        }
        // Arguments of a call are evaluated with it.
        let text = "#let a = 1\n#block(width: 50%)[#block[x]]\n";
        let begin = text.find("#block[x]").unwrap();
        assert!(split(&request(text, 11, &[(begin, begin + 9)]), main, EarlyParts::default()).is_some());
    }

    #[test]
    fn early_parts_are_taken_only_where_the_finished_markup_holds_them() {
        let text = "#let a = 1\n#block[x]\n#block[y]\n#block[z]\n";
        let at = |block: &str| text.find(block).unwrap();
        let ranges = [(at("#block[x]"), at("#block[x]") + 9), (at("#block[y]"), at("#block[z]") + 9)];
        let mut early = EarlyParts::default();
        early.add(0, "#block[x]");
        // Written once, then changed: the run the markup ends with is not the one handed over.
        early.add(1, "#block[y]");
        early.add(3, "#block[w]");
        let sources = split(&request(text, 11, &ranges), file_id("main.typ"), early).expect("split");
        assert_eq!(sources.included[1].text(), part_text("#block[x]"));
        assert_eq!(sources.included[2].text(), part_text("#block[y]\n#block[z]"));
        assert_eq!(sources.included.len(), 3);
    }

    #[test]
    fn ranges_that_do_not_fit_the_text_keep_it_whole() {
        let main = file_id("main.typ");
        // The preamble ends at 11; the blocks stand at 11..21 (é is bytes 18 and 19) and 22..31.
        let text = "#let a = 1\n#block[é]\n#block[y]\n";
        let refused: [&[(usize, usize)]; 6] =
            [&[(5, 21)], &[(22, 40)], &[(22, 31), (11, 21)], &[(11, 21), (15, 31)], &[(21, 21)], &[(11, 19)]];
        for ranges in refused {
            assert!(split(&request(text, 11, ranges), main, EarlyParts::default()).is_none(), "{ranges:?}");
        }
        assert!(split(&request(text, 11, &[(11, 21), (22, 31)]), main, EarlyParts::default()).is_some());
    }
}
