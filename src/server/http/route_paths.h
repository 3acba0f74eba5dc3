#pragma once
// The paths the API serves under "/api/", method by method, read from the dispatch itself so that
// whatever lists them (the API's written description is checked against them) cannot drift from
// what is served.
#include <string>
#include <string_view>
#include <vector>

namespace web {

/// Every path of the POST dispatch, in the order it tests them.
std::vector<std::string_view> post_paths();

/// Every "/api/" path the GET dispatch serves: the management block's, then the others in the
/// order they are tested. The page and its asset files are not among them.
std::vector<std::string_view> get_api_paths();

/// The PUT route, written as "/api/employees/{id}": the prefix followed by the employee's digits.
std::vector<std::string> put_paths();

/// The DELETE route's one path.
std::vector<std::string_view> delete_paths();

}  // namespace web
