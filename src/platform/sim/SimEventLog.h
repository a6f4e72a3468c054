#pragma once
#include <string>
#include <vector>

// Everything the launcher did that a person or a child program could see, in
// order: "run <command line>", "box <caption>|<text>", ...
using SimEventLog = std::vector<std::string>;
