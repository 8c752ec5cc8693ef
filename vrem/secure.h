// The secure overwrite ("/secure", "/patterns"): set-up and the points where
// the walk calls it.
#pragma once

#include <string>

namespace vrem {

// Prepares the overwrite for the drive of letter (upper case). Reads the
// drive's boot sector; when it cannot be read, prints the drive error and
// ends the program with status 1 before anything is deleted.
void secure_setup(char letter);

// Overwrites the allocated space of a file just before it is deleted.
void overwrite_file(const std::string& full_name);
// Blanks the deleted entries of a directory the walk worked in.
void scrub_directory(const std::string& dir);
// Notes the clusters of a directory just before it is removed.
void record_directory_clusters(const std::string& dir);
// Overwrites the clusters noted by record_directory_clusters.
void overwrite_directory_clusters(const std::string& dir);

}  // namespace vrem
