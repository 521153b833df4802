# cmake -DOUT=<file> -DINPUTS=<a;b;c> -P concat_text.cmake
# Writes the files of INPUTS, in order, one after another into OUT.
file(WRITE "${OUT}.tmp" "")
foreach(input IN LISTS INPUTS)
  file(READ "${input}" content)
  file(APPEND "${OUT}.tmp" "${content}")
endforeach()
file(RENAME "${OUT}.tmp" "${OUT}")
