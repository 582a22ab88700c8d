// GDAL's error handler of the thread, pushed for the time of one operation.
#include "geo/gdal_errors.h"

#include <cpl_error.h>

namespace plenta {

namespace {

// GDAL's warning that the driver gave the layer another name than the one asked for.
bool layer_renamed(std::string_view message) {
  return message.starts_with("Normalized/laundered layer name:") ||
         (message.starts_with("Layer name '") && message.find("' adjusted to '") != std::string_view::npos);
}

// GDAL calls this as a plain function; the user data is the GdalErrors that was pushed along with
// it.
void CPL_STDCALL capture(CPLErr kind, CPLErrorNum number, const char* text) {
  auto* errors = static_cast<GdalErrors*>(CPLGetErrorHandlerUserData());
  errors->take(static_cast<int>(kind), static_cast<int>(number), text);
}

}  // namespace

// Only the list's address is kept, so the list must outlive this object.
GdalErrors::GdalErrors(const std::vector<std::string>& harmless_warnings) : GdalErrors(&harmless_warnings, true) {}

GdalErrors GdalErrors::failures_only() { return GdalErrors(nullptr, false); }

GdalErrors::GdalErrors(const std::vector<std::string>* harmless_warnings, bool warnings_fail)
    : harmless_(harmless_warnings), warnings_fail_(warnings_fail) {
  // GDAL's handlers form a stack for each thread, so these objects must end on the thread that
  // made them, the latest first.
  CPLPushErrorHandlerEx(&capture, this);
}

GdalErrors::~GdalErrors() { CPLPopErrorHandler(); }

std::string GdalErrors::message(const std::string& what) const {
  return message_.empty() ? what : what + ": " + message_;
}

// A known warning matches anywhere in the text, not only as the whole of it.
bool GdalErrors::tolerated(std::string_view warning) const {
  if (!warnings_fail_) return true;
  if (layer_renaming_tolerated_ && layer_renamed(warning)) return true;
  if (harmless_ != nullptr) {
    for (const std::string& known : *harmless_) {
      if (warning.find(known) != std::string_view::npos) return true;
    }
  }
  return false;
}

// Relies on CPLErr rising with severity: debug, warning, failure, fatal.
void GdalErrors::take(int kind, int, const char* text) {
  const std::string_view message = text != nullptr ? text : "";
  if (kind < CE_Warning) return;  // debugging notes
  if (kind == CE_Warning && tolerated(message)) return;
  failed_ = true;
  // The first text is kept, since later errors often only follow from it; `failed_` is set even
  // when the text is empty.
  if (message_.empty()) message_ = message;
}

}  // namespace plenta
