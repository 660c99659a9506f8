// Chooses the conversion of a fetched body by its content type: exactly "text/html" goes to the
// HTML simplifier, a type beginning "image/" to the picture branch, every other type (the empty
// one included) to the text branch; in reading mode a page cut to the handheld's limit ends
// with a note. The pipeline and the preview tool share it.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "convert/content_announcer.h"
#include "convert/limits.h"
#include "convert/pages/picture.h"
#include "convert/rules/document.h"
#include "convert/text/reading.h"
#include "convert/tree/page_modes.h"
#include "process/process_runner.h"

namespace lumaret {

enum class ConversionKind { kHtml, kPicture, kText };

ConversionKind ChooseConversion(std::string_view ContentType);

// Converts Doc in place and tells the handheld what it announces (content frame, the status
// "converting"). Work files go to settings.WorkFolder. In reading mode HTML and text pages are
// made readable first; Charset is the header's charset parameter. A text page is cut to the
// handheld's limit unless cut is kWhole. Lean and article modes apply to HTML pages alone. A
// conversion that cannot get the memory it needs fails with kOutOfMemoryReason, Doc emptied; the
// proxy goes on.
inline constexpr std::string_view kOutOfMemoryReason = "the conversion ran out of memory";

Status ConvertByType(Document& doc, ContentAnnouncer& announcer, ProcessRunner& runner,
                     std::string_view ContentType, std::string_view CurrentURL,
                     const PictureSettings& settings, const ReadingSettings& reading = {},
                     std::string_view charset = {}, TextCut cut = TextCut::kToLimit,
                     const PageModes& modes = {});

// In reading mode (which lean and article imply) with parts off, a page of any kind but a
// picture that the handheld cannot take whole says so at its end: it is converted whole and
// then cut by CutWithNote.
bool NotesTheCut(ConversionKind kind, const ReadingSettings& reading, const PageModes& modes);

// What ends such a page: "<p>[The page is cut here at 10240 characters: continuation=on sends
// all of it in parts]".
std::string CutPageNote();

// Appends tail (the note of an incomplete page, or nothing) to a converted page that fits the
// handheld's limit with it. A longer page is cut, then tail and CutPageNote() end it, all within
// the limit; the cut moves back to the start of a tag or character reference it would split, so
// that the note is seen.
void CutWithNote(std::string& page, std::string_view tail);

}  // namespace lumaret
