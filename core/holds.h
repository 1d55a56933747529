#pragma once
// What keeps the read side of the App's lock for longer than a request does
// (an export being built, a backup being copied), named while it holds it, so
// that a restore or a switch that could not have the shop to itself within
// its wait says what it waited for. The notes live on the App's rooms
// (holdsOf); a note never keeps anything from taking the lock, it only names.
#include <cstdint>
#include <map>
#include <mutex>

#include "core/app.h"

namespace vt {

class Holds {
 public:
  // Names a hold for as long as it lives. text must outlive the note (a
  // message constant).
  class Note {
   public:
    Note(Holds& holds, const char* text) : holds_(holds) {
      std::lock_guard l(holds_.m_);
      id_ = ++holds_.next_;
      holds_.held_.emplace(id_, text);
    }
    ~Note() {
      std::lock_guard l(holds_.m_);
      holds_.held_.erase(id_);
    }
    Note(const Note&) = delete;
    Note& operator=(const Note&) = delete;

   private:
    Holds& holds_;
    uint64_t id_ = 0;
  };

  // The text of the hold noted first of those still on, or null when none is.
  const char* oldest() const {
    std::lock_guard l(m_);
    return held_.empty() ? nullptr : held_.begin()->second;
  }

 private:
  mutable std::mutex m_;
  std::map<uint64_t, const char*> held_;  // by the order they were noted
  uint64_t next_ = 0;
};

inline Holds& holdsOf(App& app) { return app.rooms.get<Holds>(); }

}  // namespace vt
