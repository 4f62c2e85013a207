# Library files compiled on their own where libraries are compiled several files to a unit
# (QV_UNITY_LIBRARIES): their file-local names (or a macro set before an include) would
# meet another file's of the same library.
set(QV_UNITY_APART
  # The office helper defines its own join_pdf_parts, which loads this file's from a
  # module: in a batch, the archive member it replaces would come along with the rest.
  src/kestrevane/render/pdf_join.cpp
  src/app/pickers.cpp
  src/image/codec_png.cpp
  src/image/codec_tiff.cpp
  src/image/jpeg_coding.cpp
  src/kestrevane/metafile/wmf.cpp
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
