// SPDX-License-Identifier: MIT
// POSIX forms of the archive dates, times and attributes: local-time
// conversions through localtime_r/mktime, times set with futimens/utimensat,
// the read-only bit carried by the write permission bits.
#include "platform/FileTimes.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
constexpr int kDosEpochYear = 1980;
// The year field has seven bits, so 2107 is the last year it can hold.
constexpr int kDosLastYear = 1980 + 127;
// Days from 30 December 1899 to 1 January 1970.
constexpr double kStampEpochOffsetDays = 25569.0;
constexpr double kSecondsPerDay = 86400.0;
constexpr unsigned kAllWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// Joins the fields without masking them, so callers must pass values in range; a year before 1980
// or after 2107 would spoil the result. 15 March 2024 13:45:31 gives date (44 << 9) | (3 << 5) |
// 15 = 0x586F and time (13 << 11) | (45 << 5) | 15 = 0x6DAF, together 0x586F6DAF.
std::uint32_t PackDos(int year, int month, int day, int hour, int minute, int second) {
    std::uint32_t date = static_cast<std::uint32_t>(((year - kDosEpochYear) << 9) | (month << 5) | day);
    std::uint32_t time = static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
    return (date << 16) | time;
}

timespec TimespecOf(std::time_t t) {
    timespec ts {};
    ts.tv_sec = t;
    ts.tv_nsec = 0;
    return ts;
}

// Not a round trip for shared files: read-only turns 0664 into 0444, and clearing it again gives
// 0644, since only the owner's write bit comes back.
mode_t ModeWithAttr(mode_t mode, std::uint32_t attr) {
    if (attr & 0x01) return mode & ~static_cast<mode_t>(kAllWriteBits);
    return mode | S_IWUSR;
}
}  // namespace

std::uint32_t DosTimeFromUnix(std::time_t t) {
    std::tm tm {};
    if (!::localtime_r(&t, &tm)) return PackDos(kDosEpochYear, 1, 1, 0, 0, 0);
    int year = tm.tm_year + 1900;
    // The year is clamped before packing, because a negative difference from 1980 would spill over
    // the other fields.
    if (year < kDosEpochYear) return PackDos(kDosEpochYear, 1, 1, 0, 0, 0);
    // 58 is the last second the two-second steps can express, stored as 29.
    if (year > kDosLastYear) return PackDos(kDosLastYear, 12, 31, 23, 59, 58);
    return PackDos(year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

bool UnixFromDosTime(std::uint32_t dos, std::time_t& t) {
    std::uint32_t date = dos >> 16;
    std::uint32_t time = dos & 0xFFFF;
    int day = static_cast<int>(date & 0x1F);
    int month = static_cast<int>((date >> 5) & 0x0F);
    int year = static_cast<int>(date >> 9) + kDosEpochYear;
    int second = static_cast<int>(time & 0x1F) * 2;
    int minute = static_cast<int>((time >> 5) & 0x3F);
    int hour = static_cast<int>(time >> 11);
    // The bit fields can hold more than a calendar allows (month 15, hour 31, second 62), and
    // mktime would carry such values over into a different date instead of refusing them. Day 31
    // passes here for every month, so 31 April comes out of mktime as 1 May.
    if (day < 1 || day > 31 || month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59)
        return false;
    std::tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Lets mktime work out whether daylight saving applied on that date; a fixed 0 would move
    // summer times by the size of the shift.
    tm.tm_isdst = -1;
    std::time_t result = ::mktime(&tm);
    // No valid result is mistaken for the error value: -1 means one second before 1970, and the
    // years here start at 1980.
    if (result == static_cast<std::time_t>(-1)) return false;
    t = result;
    return true;
}

bool SetDosTimeOfDescriptor(int fd, std::uint32_t dos) {
    std::time_t t;
    if (fd < 0 || !UnixFromDosTime(dos, t)) return false;
    // The first element is the access time, the second the last-write time; both get the same
    // value.
    timespec times[2] = {TimespecOf(t), TimespecOf(t)};
    return ::futimens(fd, times) == 0;
}

bool SetDosTimeOfFile(const std::string& path, std::uint32_t dos) {
    std::time_t t;
    if (!UnixFromDosTime(dos, t)) return false;
    timespec times[2] = {TimespecOf(t), TimespecOf(t)};
    // With this flag a symbolic link gets the time itself and its target keeps its own.
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

std::uint32_t AttrFromMode(unsigned mode) {
    std::uint32_t attr = 0x20;
    // Only the owner's bit decides, so mode 0464 still counts as read-only.
    if (!(mode & S_IWUSR)) attr |= 0x01;
    return attr;
}

// Set-user-ID, set-group-ID and sticky bits are dropped: a file given
// attributes here has new content.
bool SetAttrOfDescriptor(int fd, std::uint32_t attr) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return false;
    return ::fchmod(fd, ModeWithAttr(st.st_mode & kPermissionBits, attr)) == 0;
}

namespace {
// Runs `change` on the named file opened without following a link, so the
// mode of a link's target never changes.
template <typename Change>
bool ChangeNamedFile(const std::string& path, Change change) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = change(fd);
    ::close(fd);
    return ok;
}
}  // namespace

bool SetAttrOfFile(const std::string& path, std::uint32_t attr) {
    return ChangeNamedFile(path, [attr](int fd) { return SetAttrOfDescriptor(fd, attr); });
}

int PermissionsOfDescriptor(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return -1;
    // Results lie between 0 and 0777, so -1 stays distinct as the failure value.
    return static_cast<int>(st.st_mode & kPermissionBits);
}

bool SetPermissionsOfDescriptor(int fd, unsigned perms, std::uint32_t attr) {
    // The mode comes from the caller and not from the file, so no fstat is needed first, unlike in
    // SetAttrOfDescriptor.
    return fd >= 0 && ::fchmod(fd, ModeWithAttr(perms & kPermissionBits, attr)) == 0;
}

bool SetPermissionsOfFile(const std::string& path, unsigned perms, std::uint32_t attr) {
    return ChangeNamedFile(path, [&](int fd) { return SetPermissionsOfDescriptor(fd, perms, attr); });
}

double NowStamp() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::int64_t micros = duration_cast<microseconds>(now.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(micros / 1000000);
    std::tm tm {};
    // Seconds east of UTC, daylight saving included; if the conversion fails, the stamp is in UTC.
    long offset = ::localtime_r(&secs, &tm) ? tm.tm_gmtoff : 0;
    double localSeconds = static_cast<double>(micros) / 1e6 + static_cast<double>(offset);
    // Noon on 2 January 1970 local time is 129600 local seconds, giving 25569 + 1.5 = 25570.5.
    return kStampEpochOffsetDays + localSeconds / kSecondsPerDay;
}

}  // namespace platform
