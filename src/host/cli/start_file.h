#pragma once
// "retroview FILE": a start path that names a file rather than a directory. The viewer starts
// in the directory that holds it, with its entry highlighted, and chooses it at once as if
// Enter had been pressed; after the key that ends the view the list of that directory is
// there with the file still highlighted.
//
// How the entry is found: FILE is the entry of the directory it lies in, by its host name (the
// last component as given; a link is not followed to find the directory, so pics/sunset.pcx is
// looked for in pics even when it is a link). That host name is looked up in the start
// directory as drive C: lists it, which gives the DOS name the list shows: the name itself in
// upper case when it is a valid 8.3 name, else its NAME~N.EXT alias (the same alias the list
// then shows, since the drive gives aliases in the same order for the run). A file the drive
// does not list (a link leading outside drive C: or nowhere, a FIFO, a device, a socket) is
// refused with the reason and exit status 2, before any host starts, with nothing opened.
#include <string>

#include "platform/machine.h"

namespace host {

// Whether a start path is there but is no directory: a file, a FIFO or a device, or a link to
// one of them or to nothing. A link loop is not (its message says so as a directory's does).
bool NamesAFile(const std::string& path);

// The full DOS path (C:\DIR\NAME.EXT, with the names and aliases the list shows) of
// config.start_file in config.start_dir, found by mounting drive C: as the run will mount it.
// False with the reason in *error when the drive does not list it.
bool FindDriveEntry(const platform::MachineConfig& config, std::string& dos_path, std::string* error);

}  // namespace host
