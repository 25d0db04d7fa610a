# Embeds a file's bytes into a target. In C++:
#   #include "core/embedded.h"
#   std::string_view bytes = KAVRIN_EMBEDDED(symbol);
# The bytes are followed by one NUL, so text files are also C strings.
function(kavrin_embed target symbol file)
  get_filename_component(abs "${file}" ABSOLUTE)
  set(asm "${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.S")
  file(WRITE "${asm}.in"
"    .section .rodata.kv_embed_${symbol},\"a\"
    .global kv_embed_${symbol}
    .global kv_embed_${symbol}_end
    .balign 16
kv_embed_${symbol}:
    .incbin \"${abs}\"
kv_embed_${symbol}_end:
    .byte 0
    .section .note.GNU-stack,\"\",@progbits
")
  configure_file("${asm}.in" "${asm}" COPYONLY)
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${abs}")
  target_sources(${target} PRIVATE "${asm}")
endfunction()
