# Library files compiled on their own where libraries are compiled several files to a unit
# (QV_UNITY_LIBRARIES): their file-local names (or a macro set before an include) would
# meet another file's of the same library.
set(QV_UNITY_APART
  # The office helper defines its own join_pdf_parts, which loads this file's from a
  # module: in a batch, the archive member it replaces would come along with the rest.
  src/kestrevane/render/pdf_join.cpp
  src/app/pickers.cpp
  src/convert/richdoc/tables/xls_book.cpp
  src/image/codec_png.cpp
  src/image/codec_tiff.cpp
  src/image/jpeg_coding.cpp
  src/kestrevane/charts/chart_paint.cpp
  src/kestrevane/charts/dense_markers.cpp
  src/kestrevane/charts/plot_area.cpp
  src/kestrevane/charts/radar_chart.cpp
  src/kestrevane/charts/value_scale.cpp
  src/kestrevane/fonts/font_cache.cpp
  src/kestrevane/fonts/line_metrics.cpp
  src/kestrevane/fonts/twin_font.cpp
  src/kestrevane/metafile/emf_space.cpp
  src/kestrevane/metafile/wmf.cpp
  src/kestrevane/parser/chart/chart_space.cpp
  src/kestrevane/parser/docx/html/html_document.cpp
  src/kestrevane/parser/docx/html/html_import.cpp
  src/kestrevane/parser/docx/html/mime.cpp
  src/kestrevane/parser/docx/prescan/scan_shapes.cpp
  src/kestrevane/parser/docx/prescan/scan_tables.cpp
  src/kestrevane/parser/docx/prescan/smartart.cpp
  src/kestrevane/parser/docx/walk/relative_size.cpp
  src/kestrevane/parser/drawingml/geometry_guides.cpp
  src/kestrevane/parser/drawingml/picture_shapes.cpp
  src/kestrevane/parser/drawingml/text_properties.cpp
  src/kestrevane/parser/pptx/pptx_deck_background.cpp
  src/kestrevane/parser/pptx/pptx_deck_properties.cpp
  src/kestrevane/parser/pptx/pptx_deck_smartart.cpp
  src/kestrevane/parser/pptx/pptx_deck_tables.cpp
  src/kestrevane/parser/pptx/pptx_text.cpp
  src/kestrevane/parser/xlsx/xlsx_cell_format.cpp
  src/kestrevane/parser/xlsx/xlsx_formula.cpp
  src/kestrevane/parser/xlsx/xlsx_row_pages.cpp
  src/kestrevane/parser/xlsx/xlsx_sheet_page.cpp
  src/kestrevane/parser/xlsx/xlsx_sheet_rows.cpp
  src/kestrevane/parser/xlsx/xlsx_workbook.cpp
  src/kestrevane/pictures/svg_check.cpp
  src/kestrevane/typst_gen/blocks/block_sequence.cpp
  src/kestrevane/typst_gen/blocks/block_writer.cpp
  src/kestrevane/typst_gen/blocks/flow_cuts.cpp
  src/kestrevane/typst_gen/blocks/paragraph.cpp
  src/kestrevane/typst_gen/images/images.cpp
  src/kestrevane/typst_gen/images/tiled_image.cpp
  src/kestrevane/typst_gen/lists/list_writer.cpp
  src/kestrevane/typst_gen/lists/paragraph_settings.cpp
  src/kestrevane/typst_gen/lists/word_lists.cpp
  src/kestrevane/typst_gen/pages/header_estimate.cpp
  src/kestrevane/typst_gen/pages/header_footer_setup.cpp
  src/kestrevane/typst_gen/pages/header_layers.cpp
  src/kestrevane/typst_gen/pages/header_paragraphs.cpp
  src/kestrevane/typst_gen/pages/header_placement.cpp
  src/kestrevane/typst_gen/pages/page_setup.cpp
  src/kestrevane/typst_gen/pages/sheet_header_footer.cpp
  src/kestrevane/typst_gen/pages/slide_sheet_pages.cpp
  src/kestrevane/typst_gen/pages/write_pages.cpp
  src/kestrevane/typst_gen/shapes/shape_writer.cpp
  src/kestrevane/typst_gen/shapes/text_shapes.cpp
  src/kestrevane/typst_gen/tables/cell_blocks.cpp
  src/kestrevane/typst_gen/tables/cell_graphics.cpp
  src/kestrevane/typst_gen/tables/table_cells.cpp
  src/kestrevane/typst_gen/tables/table_writer.cpp
  src/kestrevane/typst_gen/text/slide_words.cpp
  src/kestrevane/typst_gen/text/styled_text.cpp
  src/kestrevane/typst_gen/text/tab_stops.cpp
  src/kestrevane/typst_gen/text/text_boxes.cpp
  src/kestrevane/typst_gen/text/text_runs.cpp
  src/kestrevane/xml/reader.cpp
  src/zip/writer.cpp
)

# Libraries compiled file by file: qv and the office helper link only some of their files
# (with --as-needed, to start without the libraries the rest calls, such as poppler, qpdf
# and the image codecs), and a batch would bring the rest along.
set(QV_UNITY_APART_LIBRARIES
  qv_base qv_platform qv_zip qv_image kestrevane_xml kestrevane_parser_xlsx_workbook
  qv_convert_common qv_convert qv_convert_child qv_convert_guards qv_convert_pdf
  qv_convert_pdf_word qv_convert_richdoc qv_app)
