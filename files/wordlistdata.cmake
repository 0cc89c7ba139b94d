# SPDX-License-Identifier: GPL-3.0-or-later

# Turns the word list (one word a line, UTF-8) into a C++ source file, so
# that the program carries it inside: cmake -DINPUT=... -DOUTPUT=... -P this.
# The list must hold 2048 different words of at most nine letters: a word of
# an invitation code or a pass-phrase stands for eleven bits, and two of them
# with the code's number fit in 24 characters.
file(STRINGS "${INPUT}" words ENCODING UTF-8)
list(LENGTH words count)
if(NOT count EQUAL 2048)
  message(FATAL_ERROR "${INPUT}: ${count} words, 2048 expected")
endif()
set(unique ${words})
list(REMOVE_DUPLICATES unique)
list(LENGTH unique distinct)
if(NOT distinct EQUAL 2048)
  message(FATAL_ERROR "${INPUT}: a word is listed twice")
endif()
set(body "")
foreach(word IN LISTS words)
  # CMake matches bytes: this lets through the bytes of these letters only.
  if(NOT word MATCHES "^[абвгдежзийклмнопрстуфхцчшщъыьэюя]+$")
    message(FATAL_ERROR "${INPUT}: \"${word}\" is not a word of lower-case letters")
  endif()
  # Two words and the number fit in 24 characters.
  string(LENGTH "${word}" bytes)
  if(bytes GREATER 18)
    message(FATAL_ERROR "${INPUT}: \"${word}\" is longer than nine letters")
  endif()
  string(APPEND body "    \"${word}\",\n")
endforeach()
file(WRITE "${OUTPUT}.new" "// Made from ${INPUT} at build time; not to be edited.\n"
  "#include \"files/wordlist.h\"\n\n"
  "const char* const kWordListWords[kWordListSize] = {\n${body}};\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
