# Turns the page scripts into string constants of a generated C++ source.
# Inputs: OUTPUT (the .cpp to write), SCRIPTS and API_SCRIPTS ("|"-separated
# paths). Each script becomes shell::bridge::js::<file name without .js>; the
# API scripts, in file-name order, become one constant, js::api_object.

function(embed_bytes path out_var)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  set(${out_var} "${bytes}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" scripts "${SCRIPTS}")
string(REPLACE "|" ";" api_scripts "${API_SCRIPTS}")
list(SORT api_scripts)

set(body "")
foreach(path IN LISTS scripts)
  get_filename_component(name "${path}" NAME_WE)
  embed_bytes("${path}" bytes)
  string(APPEND body "namespace {\nconst char ${name}_bytes[] = {${bytes}'\\0'};\n}  // namespace\n"
         "const std::string_view ${name}{${name}_bytes, sizeof(${name}_bytes) - 1};\n\n")
endforeach()

# Each API file as it stands, one after the other on fresh lines.
set(api_bytes "")
foreach(path IN LISTS api_scripts)
  embed_bytes("${path}" bytes)
  string(APPEND api_bytes "${bytes}'\\n',\n")
endforeach()
string(APPEND body "namespace {\nconst char api_object_bytes[] = {${api_bytes}'\\0'};\n}  // namespace\n"
       "const std::string_view api_object{api_object_bytes, sizeof(api_object_bytes) - 1};\n")

string(CONCAT text "// Generated from shell/bridge/js by embed_js.cmake; edit the .js files instead.\n"
         "#include \"shell/bridge/page_sources.hpp\"\n\n"
         "namespace shell::bridge::js {\n\n${body}\n}  // namespace shell::bridge::js\n")

file(WRITE "${OUTPUT}" "${text}")
