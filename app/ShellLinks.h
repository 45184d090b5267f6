#pragma once
// The main window's five links to the maker's pages and the file that keeps
// them, "OtherLink.ini" in the program's files folder, section "Link".

#include <filesystem>
#include <string>
#include <string_view>

namespace orivant::app {

inline constexpr std::string_view OtherLinkFileName = "OtherLink.ini";
inline constexpr std::string_view LinkSection = "Link";

// The keys in the file, one per link.
inline constexpr std::string_view AboutUsKey = "about_us_link";
inline constexpr std::string_view ContactUsKey = "contact_us_link";
inline constexpr std::string_view OtherProductsKey = "other_products_link";
inline constexpr std::string_view FaqKey = "faq_link";
inline constexpr std::string_view TelegramKey = "telegram_link";

// What a missing key stands for.
inline constexpr std::string_view DefaultAboutUsLink = "https://orivant.example/about";
inline constexpr std::string_view DefaultContactUsLink = "https://orivant.example/contact";
inline constexpr std::string_view DefaultOtherProductsLink = "https://orivant.example/";
inline constexpr std::string_view DefaultFaqLink = "https://orivant.example/";
inline constexpr std::string_view DefaultTelegramLink = "https://orivant.example/channel";

struct TShellLinks {
    std::string AboutUsLink{DefaultAboutUsLink};
    std::string ContactUsLink{DefaultContactUsLink};
    std::string OtherProductsLink{DefaultOtherProductsLink};
    std::string FaqLink{DefaultFaqLink};
    std::string TelegramLink{DefaultTelegramLink};

    bool operator==(const TShellLinks&) const = default;
};

// The links the file names, each missing one (or a missing or unreadable
// file) giving its default.
TShellLinks ReadOtherLinks(const std::filesystem::path& AFile);

// Writes the five keys into the file's "Link" section, keeping every other
// line of the file as it was; the file and the section are made when
// missing. False when the file exists but cannot be read (it is then left
// alone, so nothing in it is lost) or cannot be written.
bool WriteOtherLinks(const std::filesystem::path& AFile, const TShellLinks& ALinks);

}  // namespace orivant::app
