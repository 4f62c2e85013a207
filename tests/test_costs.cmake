# The longest tests of the sanitizer build, in seconds. ctest starts the costliest first,
# but a fresh clone has no timings of an earlier run to go by, and a long test that starts
# last holds up the whole run. Included after each folder's tests are listed; a name not
# listed yet is passed over.
set_tests_properties(ui_browser PROPERTIES COST 80)
set_tests_properties(ChartSpace.SeriesLongerThanTheCategoriesCountAgainstTheMarkBound PROPERTIES COST 25)
set_tests_properties(WidgetRepaint.NothingOfTheViewBeforeStaysBehind PROPERTIES COST 28)
set_tests_properties(WordSections.SixThousandSectionsGiveOnePageEach PROPERTIES COST 20)
set_tests_properties(DocxBudget.ChartsPrintedAsTablesCountAsTableRowsAndCells PROPERTIES COST 18)
set_tests_properties(DelimitedChunks.SameSheetWhereverTheCutsFall PROPERTIES COST 15)
set_tests_properties(OdsReader.RepeatedValuesExpandOnlyWithinABound PROPERTIES COST 11)
set_tests_properties(ChildConversion.TheOfficeHelperWritesWhatTheGeneralHelperWrites PROPERTIES COST 8)
set_tests_properties(PptxGroups.HundredThousandNestedGroupsEndWithOneWarning PROPERTIES COST 7)
set_tests_properties(WordFlowPieces.PagesStandAsInOneLayout PROPERTIES COST 7)
set_tests_properties(DocxBudget.EachCountPastItsBoundRefusesTheBody PROPERTIES COST 6)
set_tests_properties(PdfPages.ByteTargetReachesEveryPage PROPERTIES COST 6)
