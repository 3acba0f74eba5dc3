#pragma once
// The program's entry point.
namespace server {

/// Readies the data folder and the database and reports where it lives; the exit status.
int main();

}  // namespace server
