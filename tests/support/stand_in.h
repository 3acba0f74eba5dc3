#pragma once
// A stand-in for a program the system starts (the PDF reader, the browser opener): the project's
// own kavu_stand_in, copied under the program's name, doing the steps written beside it (see
// tests/stand_in/main.cpp for the steps).
#include <filesystem>
#include <string>

namespace testsupport {

/// Puts the stand-in at `program` (with the system's program suffix: "kavu_pdf.exe" on Windows)
/// with `steps` (one a line), and returns the path to start. The steps go beside it under a new
/// name renamed into place: a stand-in made ready ahead keeps the steps it read.
std::filesystem::path write_stand_in(const std::filesystem::path& program, const std::string& steps);

}  // namespace testsupport
