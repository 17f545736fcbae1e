# Writes a C++ source that holds a file's bytes as an array the program carries:
#   cmake -DINPUT=<file> -DOUTPUT=<source> -DNAME=<prefix> -P embed.cmake
# The array <NAME>_anData and its size <NAME>_nSize are defined with C++ linkage.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp "// Made by content/fonts/embed.cmake from ${INPUT}; do not edit.\n"
     "extern const int ${NAME}_nSize = ${size};\n"
     "extern unsigned char ${NAME}_anData[${size}];\n"
     "unsigned char ${NAME}_anData[${size}] = {\n${bytes}\n};\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
