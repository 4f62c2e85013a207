# Test files compiled on their own where test programs are compiled several files to a
# unit (QV_UNITY_TESTS): their helpers share names with another file's of the program.
# Rather than add a file here, a test file can keep its helpers in a namespace named
# after it, around its anonymous one, so that a batch does not meet them.
set(QV_UNITY_APART
  tests/kestrevane/parser/docx/word_punctuation_e2e_test.cpp
)
