#pragma once
// The user-facing texts of backups, byte for byte (the Persian has no ZWNJ;
// keep it so).

namespace vt::maintenance::msg {

inline constexpr const char* kBadFileName = "نام فایل نامعتبر است";
inline constexpr const char* kBackupNotFound = "فایل پشتیبان یافت نشد";

// The action log's texts, each followed by the file's name.
inline constexpr const char* kLogBackupMade = "تهیه نسخه پشتیبان ";
inline constexpr const char* kLogBackupDeleted = "حذف نسخه پشتیبان ";

}  // namespace vt::maintenance::msg
