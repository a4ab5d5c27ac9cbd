#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "text/text_types.h"

namespace trevolan::analysis {

using text::Text;

// The six description labels of a video, in the order the info query reads them.
enum class InfoLabel { Title, Author, PublishTime, Category, MusicAuthor, MusicTitle };

struct InfoField {
    std::string_view path;      // where the info answer holds the value
    std::string_view name;      // the label's name, before its colon
    std::string_view jsonName;  // its member in the JSON labels
};

// The one list of the labels, in InfoLabel order.
inline constexpr std::array<InfoField, 6> kInfoFields = {{
    {"data.item_title", "标题", "title"},
    {"data.author_nickname", "作者", "author"},
    {"data.create_time", "发布时间", "publishTime"},
    {"data.first_level_label_name", "视频分类", "category"},
    {"data.music_author_name", "音乐作者", "musicAuthor"},
    {"data.music_title", "音乐名称", "musicTitle"},
}};

inline const InfoField& infoField(InfoLabel label) {
    return kInfoFields[static_cast<std::size_t>(label)];
}

// What a label shows: its name, a full-width colon and the value ("标题：…");
// with an empty value, the name and the colon alone.
inline Text infoLabelText(InfoLabel label, std::string_view value) {
    return Text(infoField(label).name) + "：" + Text(value);
}

}  // namespace trevolan::analysis
