# trevolan_embed(<target> <symbol> <file>)
# Compiles <file> into <target> byte for byte (with .incbin, so large files cost
# nothing at configure time) and declares `std::string_view <symbol>()` in the
# namespace trevolan::resources, in the generated header "resources/<symbol>.h".
# The view does not include the zero byte that follows the data.
function(trevolan_embed target symbol file)
  get_filename_component(file "${file}" ABSOLUTE)
  set(outDir "${CMAKE_BINARY_DIR}/generated/resources")
  set(header "${outDir}/${symbol}.h")
  set(source "${outDir}/${symbol}.cpp")
  file(MAKE_DIRECTORY "${outDir}")
  file(CONFIGURE OUTPUT "${header}" CONTENT "#pragma once

#include <string_view>

namespace trevolan::resources {
std::string_view ${symbol}();
}  // namespace trevolan::resources
")
  file(CONFIGURE OUTPUT "${source}" CONTENT "#include \"resources/${symbol}.h\"

// The bytes of ${file}, followed by one zero byte.
__asm__(\".section .rodata\\n\"
        \".balign 16\\n\"
        \"trevolan_resource_${symbol}_begin:\\n\"
        \".incbin \\\"${file}\\\"\\n\"
        \"trevolan_resource_${symbol}_end:\\n\"
        \".byte 0\\n\"
        \".previous\\n\");
extern \"C\" const char trevolan_resource_${symbol}_begin[];
extern \"C\" const char trevolan_resource_${symbol}_end[];

namespace trevolan::resources {
std::string_view ${symbol}() {
    return {trevolan_resource_${symbol}_begin,
            static_cast<std::size_t>(trevolan_resource_${symbol}_end - trevolan_resource_${symbol}_begin)};
}
}  // namespace trevolan::resources
" @ONLY)
  set_source_files_properties("${source}" PROPERTIES OBJECT_DEPENDS "${file}")
  target_sources(${target} PRIVATE "${source}")
  target_include_directories(${target} PUBLIC "${CMAKE_BINARY_DIR}/generated")
endfunction()
