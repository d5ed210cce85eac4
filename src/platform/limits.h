#pragma once

namespace kx::platform {

// Lets this process hold as many open files as the system allows it. Each
// session holds two pipes and a process handle, and a lab runs hundreds of
// sessions: the usual soft limit of 1024 descriptors would refuse launches
// long before the machine runs short. Call once at start, before any thread
// starts. Failing to raise it changes nothing.
void raise_open_file_limit();

}  // namespace kx::platform
