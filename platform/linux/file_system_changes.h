#pragma once
// Which file systems tell a watch of every change to their files.

namespace maskpair {

// False for a file system (by statfs's f_type) whose files another machine or a
// process of its own may change without inotify hearing of it: network file systems
// and those served from user space.
bool fileSystemTellsChanges(long type);

}  // namespace maskpair
