# Checks that hold the whole suite to account (included after the tests'
# helpers, before the subsystems).

# The directories no test may change: a manifest of each is taken before the
# first test and compared after the last one (CTest fixtures; every
# qlpki_test requires them, so a run of a few tests checks them too).
# /ORX_Support is the programs' default log directory on the machine: the
# tests give every run a log directory of their own.
set(QLPKI_GUARDED_DIRS ${QLPKI_PROGRAM_DIR} /ORX_Support)
set(QLPKI_GUARD_STATE ${CMAKE_BINARY_DIR}/guarded_dirs)
add_test(NAME guarded_dirs.take
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/guard-dirs.sh take ${QLPKI_GUARD_STATE} ${QLPKI_GUARDED_DIRS})
set_tests_properties(guarded_dirs.take PROPERTIES FIXTURES_SETUP qlpki_guarded_dirs)
add_test(NAME guarded_dirs.compare
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/guard-dirs.sh compare ${QLPKI_GUARD_STATE} ${QLPKI_GUARDED_DIRS})
set_tests_properties(guarded_dirs.compare PROPERTIES FIXTURES_CLEANUP qlpki_guarded_dirs)

# Every outside program the tests or the product start comes from a package
# that scripts/install-deps.sh installs.
add_test(NAME outside_programs_listed COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-outside-programs.sh)
