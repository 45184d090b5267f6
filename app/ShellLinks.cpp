/*
 * Reads the five links from the ini file and writes them back into its loaded content, so that its
 * other entries are saved along with them. Reading always yields a full set of links, while
 * writing gives up on a file it cannot load.
 */
#include "ShellLinks.h"

#include "IniFile.h"

namespace orivant::app {

namespace fs = std::filesystem;

TShellLinks ReadOtherLinks(const fs::path& AFile) {
    // A file that does not load is replaced by an empty IniFile, so each read below gives its
    // default.
    const IniFile ini = IniFile::load(AFile).value_or(IniFile());
    TShellLinks links;
    links.AboutUsLink = ini.readString(LinkSection, AboutUsKey, DefaultAboutUsLink);
    links.ContactUsLink = ini.readString(LinkSection, ContactUsKey, DefaultContactUsLink);
    links.OtherProductsLink = ini.readString(LinkSection, OtherProductsKey, DefaultOtherProductsLink);
    links.FaqLink = ini.readString(LinkSection, FaqKey, DefaultFaqLink);
    links.TelegramLink = ini.readString(LinkSection, TelegramKey, DefaultTelegramLink);
    return links;
}

bool WriteOtherLinks(const fs::path& AFile, const TShellLinks& ALinks) {
    std::error_code ec;
    IniFile ini;
    // Anything in the file's place, even one we cannot look at, must be read
    // first; only a missing file starts empty.
    if (fs::symlink_status(AFile, ec).type() != fs::file_type::not_found) {
        // symlink_status does not follow links, so a dangling one also comes here instead of
        // counting as missing.
        auto loaded = IniFile::load(AFile);
        if (!loaded) return false;
        ini = std::move(*loaded);
    }
    ini.writeString(LinkSection, AboutUsKey, ALinks.AboutUsLink);
    ini.writeString(LinkSection, ContactUsKey, ALinks.ContactUsLink);
    ini.writeString(LinkSection, OtherProductsKey, ALinks.OtherProductsLink);
    ini.writeString(LinkSection, FaqKey, ALinks.FaqLink);
    ini.writeString(LinkSection, TelegramKey, ALinks.TelegramLink);
    return ini.save(AFile);
}

}  // namespace orivant::app
