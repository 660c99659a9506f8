// Reading whole files as bytes, and the work files: what Lumaret and the programs it runs leave
// in the work folder. Work files are opened so that nothing planted under their names can
// redirect or stall them: a work file is written only as a new file, after whatever held its
// name has been removed, and read only when it is a regular file, without following a link and
// without waiting on a pipe. A failure carries the reason alone (the system's, as "No such file
// or directory", or what the file is instead of a work file): the caller says which file it was
// and what it was for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/result.h"

namespace lumaret {

// Any file the operator names, links followed.
Result<std::string> ReadWholeFile(const std::string& path);

// Removes the name, whatever it is but a folder; a name that is not there is no failure.
Status RemoveWorkFile(const std::string& path);

enum class WorkFileReaders { kAnyone, kOwnerOnly };
// Removes the old file, then writes the parts one after another into a new file in its place,
// made readable by its owner alone when asked (whatever the umask allows otherwise).
Status WriteWorkFile(const std::string& path, std::initializer_list<std::string_view> parts,
                     WorkFileReaders readers = WorkFileReaders::kAnyone);

// The whole file, read into one string allocated once. Refuses a link, a pipe, a device or a
// folder, and a file of more than maxBytes.
Result<std::string> ReadWorkFile(const std::string& path, std::size_t maxBytes);

// Makes the regular file the name holds readable and writable by its owner alone, without
// following a link; a name that is not there is no failure.
Status RestrictWorkFile(const std::string& path);

// The size of the file the name holds, without following a link; 0 when there is none.
std::uintmax_t WorkFileSize(const std::string& path);

}  // namespace lumaret
