# Script form of embed_file(), for headers made at build time from built files:
#   cmake -DINPUT=<file> -DOUTPUT=<header> -DSYMBOL=<name> -P embed_file.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../data/EmbedFile.cmake)
embed_file(${INPUT} ${OUTPUT} ${SYMBOL})
