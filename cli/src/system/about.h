// The about document: who makes the product, its licence, its links and the open-source
// media tools the app relies on. Built from constants, so it needs no app.
#pragma once

#include <string>

#include "base/json.h"

namespace vellamora {

// A new document, keys in the order name, tagline, version, platform, offline, author,
// license, links, credits. Contacts nothing and cannot fail.
Json build_about_info();

// The human text of an about document, read leniently: a missing key or one that is not a
// text takes its default.
std::string about_text(const Json& about);
void print_about_text(const Json& about);

// Prints the document (pretty JSON with `json`) and returns 0; never opens a connection.
int run_about_command(bool json);

}  // namespace vellamora
