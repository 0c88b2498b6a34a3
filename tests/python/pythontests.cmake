# The Python dump reader (python/tarkudump.py) against the program's reader:
# the helper dumpvalues reads a dump with rdump on every process and writes
# what each took; reader_test.py makes the dumps and compares.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_executable(dumpvalues ${CMAKE_CURRENT_SOURCE_DIR}/python/dumpvalues.cpp)
  target_link_libraries(dumpvalues PRIVATE tarkucore)
  add_dependencies(dumpvalues tarku)
  add_test(NAME python.reader
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/python/reader_test.py
                   $<TARGET_FILE:tarku> $<TARGET_FILE:dumpvalues> ${PROJECT_SOURCE_DIR}
                   ${MPIEXEC_EXECUTABLE} ${TARKU_MPIFLAGS})
  set_tests_properties(python.reader PROPERTIES TIMEOUT 300)
endif()

# The generated parts of docs/ against the program, and the prompts quoted in
# docs/ against the sources (python/gen_docs.py --check).
if(Python3_Interpreter_FOUND)
  string(REPLACE ";" " " TARKU_MPIRUN_TEXT "${MPIEXEC_EXECUTABLE};${TARKU_MPIFLAGS}")
  add_test(NAME docs.current
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/python/gen_docs.py --check
                   --exe $<TARGET_FILE:tarku> --mpirun ${TARKU_MPIRUN_TEXT})
  set_tests_properties(docs.current PROPERTIES TIMEOUT 300)
endif()
