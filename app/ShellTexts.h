/*
 * Holds the fixed texts of the windows and message boxes as UTF-8 views, which the window code
 * turns into QString with fromView. Some are templates whose numbered places are filled just
 * before showing. The Persian texts are gathered again in an array at the end, which has to be
 * kept in step by hand.
 */
#pragma once
// The shell's own texts, exactly as the user sees them. The Persian ones are
// listed together so that a test can lay each out in the interface font.

#include <array>
#include <string_view>

namespace orivant::app::texts {

inline constexpr std::string_view MainCaption = "Orivant ver 1";
// Also the title of the message boxes, the update question included.
inline constexpr std::string_view ApplicationName = "Orivant";
inline constexpr std::string_view CanNotLoadLibAV = "Can not LibAV loaded";
// SDL is started only after LibAV has loaded, so a start shows at most one of these two messages;
// either one is followed by a request to end the program.
inline constexpr std::string_view CanNotLoadSDL = "Can not SDL lib loaded";

// Stored with the desktop when the file type is registered. A changed text does not reach a user
// whose registration is still found valid, because CheckFileAssociation then returns early.
inline constexpr std::string_view ArchiveVerbCaption = "آرشیو فایل آموزشی";
// Laid over the player while the course stream opens, and only when the main thread does the
// opening.
inline constexpr std::string_view WaitCaption = "در حال راه اندازی ، لطفا منتظر بمانید...";
inline constexpr std::string_view ArchivedMessage = "فایل مورد نظر با موفقیت آرشیو شد";
// Copying a course into the archive failed: nothing was archived.
inline constexpr std::string_view ArchiveFailedMessage = "آرشیو فایل مورد نظر انجام نشد";
// Shown for any path IsCourseFileName turns down, so also for a folder or for an existing file
// without the ".ovt" extension.
inline constexpr std::string_view NoSuchFileMessage = "فایل در مسیر مورد نظر وجود ندارد";
// The label above the list shows this while nothing plays; an opened video puts its file name
// there, and StopPlayback brings this text back.
inline constexpr std::string_view ArchiveListCaption = "لیست فایلهای آموزشی آرشیو شده برای دسترسی آسان";
inline constexpr std::string_view SettingsCaption = "تنظیمات";
inline constexpr std::string_view SoundGroupCaption = "صدا";
inline constexpr std::string_view ArrowSpeedGroupCaption = "سرعت جهت نما";
inline constexpr std::string_view SaveCaption = "ذخیره";
inline constexpr std::string_view SettingsSavedMessage =
    "تنظیمات با موفقیت ذخیره شد. جهت اعمال برنامه را بسته و مجدد باز نمایید";
// The options store could not be written: nothing was changed.
inline constexpr std::string_view SettingsNotSavedMessage =
    "ذخیره تنظیمات انجام نشد. تنظیمات قبلی بدون تغییر باقی ماند";
inline constexpr std::string_view PlayHint = "پخش";
inline constexpr std::string_view StopHint = "استوپ";
inline constexpr std::string_view VolumeHint = "تنظیم صدا";
inline constexpr std::string_view SpeedHint = "سرعت پخش";
inline constexpr std::string_view DeleteFromArchiveCaption = "حذف از آرشیو";
inline constexpr std::string_view ProductLine = "پخش کنند اختصاصی Orivant";
inline constexpr std::string_view ContactCaption = "ارتباط با ما :  ";
inline constexpr std::string_view AboutLinkCaption = "درباره ما";
inline constexpr std::string_view ContactLinkCaption = "تماس با ما";
inline constexpr std::string_view TelegramLinkCaption = "کانال تلگرام";
// Asked with Yes and No; only Yes opens the download address.
inline constexpr std::string_view UpdatePromptMessage =
    "نسخه جدید برنامه در دسترس است. ایا مایل به بروزرسانی هستید؟";
// A course file the program cannot use: %1 the file's name, %2 the reason.
inline constexpr std::string_view CourseNotUsableMessage = "فایل «%1» قابل باز شدن نیست: %2";
// This and the next three fill %2 of the message above. The size is tested before the kind, so an
// empty file gets this reason and not the one about a missing trailer.
inline constexpr std::string_view CourseEmptyReason = "فایل خالی است.";
inline constexpr std::string_view CourseNoTrailerReason = "این فایل یک دوره آموزشی نیست یا آسیب دیده است.";
inline constexpr std::string_view CourseUnknownKindReason = "نوع این دوره آموزشی شناخته شده نیست.";
// Held back when a stop cut the opening short, since that is no failure of the course.
inline constexpr std::string_view CourseVideoFailedReason = "پخش کننده نتوانست ویدیوی این دوره را باز کند.";
inline constexpr std::string_view CourseNameNotDistinctMessage =
    "نام فایل «%1» با نام فایل دیگری در همان پوشه یکسان نمایش داده می‌شود و نمی‌توان آن‌ها را از هم تشخیص داد؛ "
    "نام یکی از آن‌ها را تغییر دهید و دوباره باز کنید.";

// The array's length is deduced from the list, so a text left out causes no compile error; it is
// just missing for whoever walks the array.
inline constexpr std::array PersianTexts = {
    ArchiveVerbCaption, WaitCaption,       ArchivedMessage,        ArchiveFailedMessage, NoSuchFileMessage,
    ArchiveListCaption, SettingsCaption,   SoundGroupCaption,      ArrowSpeedGroupCaption,
    SaveCaption,        SettingsSavedMessage, SettingsNotSavedMessage, PlayHint, StopHint,
    VolumeHint,         SpeedHint,         DeleteFromArchiveCaption, ProductLine,
    ContactCaption,     AboutLinkCaption,  ContactLinkCaption,     TelegramLinkCaption,
    UpdatePromptMessage, CourseNotUsableMessage, CourseEmptyReason, CourseNoTrailerReason,
    CourseUnknownKindReason, CourseVideoFailedReason, CourseNameNotDistinctMessage,
};

}  // namespace orivant::app::texts
