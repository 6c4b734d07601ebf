# Stops the build when the backend options file lacks a text "API_KEY": the application cannot run
# without it. Included by CMakeLists.txt, or run alone: cmake -DOPTIONS_FILE=<file> -P CheckBackendOptions.cmake
function(tavro_check_backend_options options_file)
    if(NOT EXISTS "${options_file}")
        message(FATAL_ERROR "The backend options file ${options_file} is missing: it must hold the identity "
                            "service's \"API_KEY\" (set TAVRO_BACKEND_OPTIONS to another file)")
    endif()
    file(READ "${options_file}" options_json)
    string(JSON api_key_type ERROR_VARIABLE api_key_error TYPE "${options_json}" API_KEY)
    if(NOT api_key_error)
        string(JSON api_key GET "${options_json}" API_KEY)
    endif()
    if(api_key_error OR NOT api_key_type STREQUAL "STRING" OR api_key STREQUAL "")
        message(FATAL_ERROR "The backend options file ${options_file} has no \"API_KEY\" text entry")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND OPTIONS_FILE)
    tavro_check_backend_options("${OPTIONS_FILE}")
endif()
