// SPDX-License-Identifier: MIT
// Dates, times and attribute bits in the forms that archives of this system
// store: the packed MS-DOS date and time (local time), the pack time stamp
// (days since 30 December 1899, local), and the Windows attribute bits mapped
// onto POSIX permission bits (read-only <-> no write bit; archive always set).
//
// Failures come back through results (false; errno set by the system call);
// nothing here throws.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace platform {

// Packed MS-DOS date and time of a POSIX time, read as local time. Times before
// 1980 give 1 January 1980 00:00:00; times after 2107 give the last one the
// form holds. Odd seconds round down (the form counts two-second steps).
std::uint32_t DosTimeFromUnix(std::time_t t);
// The POSIX time of a packed MS-DOS date and time read as local time; false
// when a field is out of range (month 0, day 32, 61 seconds, ...).
bool UnixFromDosTime(std::uint32_t dos, std::time_t& t);

// Sets the last-write (and access) time of the open file `fd`; false on failure.
bool SetDosTimeOfDescriptor(int fd, std::uint32_t dos);
// Sets the last-write time of the file `path` without following a symbolic link.
bool SetDosTimeOfFile(const std::string& path, std::uint32_t dos);

// Attribute bits of a file mode: archive always, read-only when the owner may
// not write.
std::uint32_t AttrFromMode(unsigned mode);
// Applies the read-only bit to the open file `fd`: set removes every write
// bit; clear gives the owner write permission back. Other bits are ignored;
// set-user-ID, set-group-ID and sticky bits are cleared.
bool SetAttrOfDescriptor(int fd, std::uint32_t attr);
// The same for a named file; a symbolic link is never followed.
bool SetAttrOfFile(const std::string& path, std::uint32_t attr);

// Read, write and execute bits for user, group and others (0777 at most).
constexpr unsigned kPermissionBits = 0777;
// The permission bits of the open file `fd`, or -1 when they cannot be read.
int PermissionsOfDescriptor(int fd);
// Gives the open file `fd` the permission bits `perms` (other bits ignored),
// with the read-only bit of `attr` applied as SetAttrOfDescriptor does.
bool SetPermissionsOfDescriptor(int fd, unsigned perms, std::uint32_t attr);
// The same for a named file; a symbolic link is never followed.
bool SetPermissionsOfFile(const std::string& path, unsigned perms, std::uint32_t attr);

// Days since 30 December 1899 00:00 local time, the fraction being the time of
// day, for the current moment (microsecond resolution).
double NowStamp();

}  // namespace platform
