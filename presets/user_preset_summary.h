// What the preset browser knows about one user preset file.
#pragma once

#include <string>

namespace varnholt::plugin {

struct UserPresetSummary {
    std::string name;      // the name field
    std::string category;  // the category field as stored
    std::string group;     // parsed from the category
    std::string note;      // parsed from the category
    std::string path;      // full path of the file
    bool favorite = false;  // the file's stem is a user favourite
};

}  // namespace varnholt::plugin
