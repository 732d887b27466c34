/*
 * Makes every text field of an mDNS event valid UTF-8. The Repair visitor has one overload per
 * event kind and passes each of that kind's strings, and every TXT entry, through repair.
 * with_valid_text repairs its own copy of the event and returns it.
 */
#include "discovery/event_text.hpp"

#include "util/unicode.hpp"

namespace vlz::discovery {
namespace {

void repair(std::string& text) {
  // Valid text is left as it is, so the usual case costs only the check and no rebuilt string.
  if (!unicode::is_valid_utf8(text)) text = unicode::to_valid_utf8(text);
}

struct Repair {
  void operator()(SearchStarted& e) const { repair(e.description); }
  void operator()(ServiceFound& e) const {
    repair(e.service_type);
    repair(e.full_name);
  }
  void operator()(ServiceResolved& e) const {
    repair(e.full_name);
    repair(e.host_name);
    for (auto& entry : e.txt) repair(entry);
  }
  void operator()(ServiceRemoved& e) const {
    repair(e.service_type);
    repair(e.full_name);
  }
  void operator()(SearchStopped& e) const { repair(e.description); }
};

}  // namespace

MdnsEvent with_valid_text(MdnsEvent event) {
  std::visit(Repair{}, event);
  return event;
}

}  // namespace vlz::discovery
