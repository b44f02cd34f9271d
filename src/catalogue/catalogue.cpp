#include "catalogue/catalogue.h"

#include "catalogue/cataloguetexts.h"
#include "catalogue/clipboard.h"
#include "catalogue/combos.h"
#include "catalogue/focus.h"
#include "core/language.h"
#include "core/messageboxes.h"
#include "core/sharedstate.h"

#include <QHash>

#include <optional>

namespace qv {

namespace {

// How many distinct short fields the catalogue keeps to share between rows.
constexpr qsizetype sharedTextsBound = 4096;

// A field as a key to look up with: the text stays where it is, in the line
// list's value, which outlives the lookup.
QString borrowed(QStringView field) {
    return QString::fromRawData(field.data(), field.size());
}

} // namespace

Catalogue::Catalogue(SharedState& shared, MessageBoxes& boxes, Clipboard& clipboard, Focus& focus,
                     SavedReader saved, DecodingKeys keys)
    : shared_(shared), boxes_(boxes), clipboard_(clipboard), focus_(focus),
      saved_(std::move(saved)), keys_(std::move(keys)) {
    AreaTxt2.visible = false;
    linenamesearch.caption = QStringLiteral("搜索");
    N17.caption = QStringLiteral("单个测速");
    N18.caption = QStringLiteral("启用连接");
    N19.caption = QStringLiteral("复制线路名称");
}

SavedSelection Catalogue::saved() const {
    return saved_ ? saved_() : SavedSelection{};
}

bool Catalogue::refused() {
    if (!shared_.speedtesting)
        return false;
    boxes_.show(cataloguetexts::closespeedtest(shared_.langtype),
                cataloguetexts::apptitle(shared_.langtype), MessageBoxes::Icon::Information,
                MessageBoxes::Buttons::Ok);
    return true;
}

// Fills the area selector, the line selector and the area bar; without a
// line index the line selector is left with nothing selected.
void Catalogue::fill(int area, std::optional<int> line) {
    const QStringList names = shared_.linelist.sectionNames();
    setcomboitems(AreaTxt2, names);
    selectcombo(AreaTxt2, area);
    const QStringList keys =
        AreaTxt2.index < 0 ? QStringList() : shared_.linelist.keys(AreaTxt2.text);
    setcomboitems(IPAddrTxt, keys);
    if (line)
        selectcombo(IPAddrTxt, *line);
    sb.titles = names;
    sb.highlight = AreaTxt2.index;
    signal.touch();
}

void Catalogue::loadlines() {
    const SavedSelection remembered = saved();
    const int areas = int(shared_.linelist.sections().size());
    const int area = SavedSelection::index(remembered.area, areas).value_or(0);
    const QStringList keys =
        areas ? shared_.linelist.keys(shared_.linelist.sections()[std::size_t(area)].name)
              : QStringList();
    fill(area, SavedSelection::index(remembered.line, int(keys.size())).value_or(0));
}

void Catalogue::reloadlines() {
    const int areas = int(shared_.linelist.sections().size());
    const int area = shared_.searcharea >= 0 && shared_.searcharea < areas ? shared_.searcharea : 0;
    fill(area, std::nullopt);
}

void Catalogue::areaclick(int index) {
    if (refused())
        return;
    sb.highlight = -1;
    vt1.clear();
    if (index < 0 || index >= AreaTxt2.items.size()) {
        signal.touch();
        return;
    }
    selectcombo(AreaTxt2, index);
    sb.highlight = index;
    if (!shared_.linelist.keys(AreaTxt2.text).isEmpty()) {
        AreaTxt2Change();
        const SavedSelection remembered = saved();
        const auto area = SavedSelection::index(remembered.area, int(AreaTxt2.items.size()));
        if (area && *area == AreaTxt2.index)
            selectcombo(
                IPAddrTxt,
                SavedSelection::index(remembered.line, int(IPAddrTxt.items.size())).value_or(0));
        else
            selectcombo(IPAddrTxt, 0);
    }
    signal.touch();
}

void Catalogue::AreaTxt2Change() {
    buildrows(false);
}

void Catalogue::AreaTxt2Change2() {
    buildrows(true);
}

void Catalogue::buildrows(bool filtered) {
    if (refused())
        return;
    vt1.clear();
    const LineList::Section* section =
        AreaTxt2.index < 0 ? nullptr : shared_.linelist.section(AreaTxt2.text);
    const QStringList keys = section ? shared_.linelist.keys(section->name) : QStringList();
    if (keys.isEmpty()) {
        setcomboitems(IPAddrTxt, {});
        signal.touch();
        return;
    }
    // A key's value is the first one of that key, ignoring case, as a lookup
    // by name finds it. The keys are the section's named entries in order, so
    // one pass sees that first entry before, or as, every later one. Which
    // entry is first depends on the keys alone: while every key so far lies
    // where the last build's did, the last build's answer holds; from the
    // first one that does not, the keys are folded and looked up.
    std::vector<NamedEntry> named;
    named.reserve(std::size_t(keys.size()));
    std::vector<const QString*> namedValues; // this build's, by position
    namedValues.reserve(std::size_t(keys.size()));
    bool sameKeys = true;
    // Folded key to its first entry's position plus one.
    QHash<QString, std::size_t> firstOf;
    const QString search = filtered ? linenametxt.text : QString();
    std::vector<ps> records;
    records.reserve(std::size_t(keys.size()));
    std::vector<Decoded> decoded;
    decoded.reserve(std::size_t(keys.size()));
    const QString* line = nullptr; // the value being cut
    // Where the last build's fields are by text, made on the first field not
    // met where it lay before (a different area, a search, a new list).
    std::optional<QHash<QStringView, std::size_t>> byText;
    // Made once for the whole build rather than once per line.
    const std::function<QString(QStringView)> decode = [&](QStringView field) {
        const std::size_t k = decoded.size();
        QString address;
        if (field.isEmpty()) {
            // Only decoding tells a missing field from an empty one.
            address = decodeline(field.toString(), keys_);
        } else if (k < decoded_.size() && decoded_[k].held &&
                   decoded_[k].field.data() == field.data() &&
                   decoded_[k].field.size() == field.size()) {
            // The same place in a text the last build held on to: the same
            // text.
            address = decoded_[k].address;
        } else {
            if (!byText) {
                byText.emplace();
                byText->reserve(qsizetype(decoded_.size()));
                // Backwards, so the first of equal fields is the one kept.
                for (std::size_t i = decoded_.size(); i-- > 0;)
                    if (decoded_[i].held)
                        byText->insert(decoded_[i].field, i);
            }
            const auto known = byText->constFind(field);
            address = known != byText->cend() ? decoded_[*known].address
                                              : decodeline(field.toString(), keys_);
        }
        QString held = *line;
        const bool owned = held.data_ptr().d_ptr() != nullptr;
        decoded.push_back(Decoded{std::move(held), field, address, owned});
        return address;
    };
    if (texts_.size() >= sharedTextsBound)
        texts_.clear();
    const std::function<QString(QStringView)> share = [this](QStringView field) {
        const auto known = texts_.constFind(borrowed(field));
        if (known != texts_.cend())
            return *known;
        QString text = field.toString();
        if (texts_.size() < sharedTextsBound)
            texts_.insert(text);
        return text;
    };
    for (const auto& entry : section->entries) {
        if (!entry.named)
            continue;
        const QString& key = entry.key;
        const std::size_t k = named.size();
        sameKeys = sameKeys && k < named_.size() && named_[k].held &&
                   named_[k].key.constData() == key.constData() &&
                   named_[k].key.size() == key.size();
        std::size_t first = k;
        if (sameKeys) {
            first = named_[k].first;
        } else {
            if (firstOf.isEmpty()) {
                firstOf.reserve(keys.size());
                for (std::size_t i = 0; i < k; ++i) {
                    std::size_t& known = firstOf[named[i].key.toCaseFolded()];
                    if (!known)
                        known = i + 1;
                }
            }
            std::size_t& known = firstOf[key.toCaseFolded()];
            if (!known)
                known = k + 1;
            first = known - 1;
        }
        QString held = key;
        const bool owned = held.data_ptr().d_ptr() != nullptr;
        named.push_back(NamedEntry{std::move(held), first, owned});
        namedValues.push_back(&entry.value);
        const QString& value = *namedValues[first];
        if (value.isEmpty())
            continue;
        if (!search.isEmpty() && !key.contains(search, Qt::CaseSensitive))
            continue;
        line = &value;
        records.push_back(ps::fromEntryWith(key, value, decode, share));
    }
    decoded_ = std::move(decoded);
    named_ = std::move(named);
    vt1.setrows(std::move(records));
    setcomboitems(IPAddrTxt, keys);
    selectcombo(IPAddrTxt, 0);
    if (!filtered)
        linenametxt.text.clear();
    signal.touch();
}

void Catalogue::linenamesearchClick() {
    shared_.searcharea = AreaTxt2.index;
    reloadlines();
    AreaTxt2Change2();
    if (vt1.count() > 0) {
        vt1.setfocusedrow(0);
        selectcombo(IPAddrTxt, findcombo(IPAddrTxt, vt1.record(0).name));
    }
    signal.touch();
}

void Catalogue::linenametxtKeyPress(QChar key) {
    if (key == QChar(13))
        linenamesearchClick();
}

void Catalogue::linenametxtChange(const QString& text) {
    linenametxt.text = text;
}

void Catalogue::IPAddrTxtChange(int index) {
    selectcombo(IPAddrTxt, index);
    signal.touch();
}

void Catalogue::vt1Click() {
    const int row = vt1.focusedrow();
    if (row < 0) {
        selectcombo(IPAddrTxt, 0);
        signal.touch();
        return;
    }
    const QString name = vt1.record(row).name;
    if (name.isEmpty())
        return;
    selectcombo(IPAddrTxt, findcombo(IPAddrTxt, name));
    linelabel.text = cataloguetexts::linelabel(shared_.langtype, IPAddrTxt.text);
    signal.touch();
}

void Catalogue::vt1HeaderClick(int column) {
    if (column < 0 || column >= LineTreeModel::columns)
        return;
    vt1.setsortcolumn(column);
    vt1.setsortdirection(vt1.sortdirection() == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                   : Qt::AscendingOrder);
    vt1.sortrows();
    if (poolstatus_)
        poolstatus_();
}

void Catalogue::N19Click() {
    clipboard_.settext(IPAddrTxt.text);
}

void Catalogue::applylanguage() {
    const int lang = shared_.langtype;
    linenamesearch.caption =
        Language::choose(lang, QStringLiteral("搜索"), QStringLiteral("Search"));
    N17.caption = Language::choose(lang, QStringLiteral("单个测速"), QStringLiteral("Speed test"));
    N18.caption = Language::choose(lang, QStringLiteral("启动连接"), QStringLiteral("Connect"));
    N19.caption =
        Language::choose(lang, QStringLiteral("复制线路名称"), QStringLiteral("copy line name"));
    vt1.setcaptions(
        {Language::choose(lang, QStringLiteral("线路名称"), QStringLiteral("Line name")),
         Language::choose(lang, QStringLiteral("延时(ms)"), QStringLiteral("Delay(ms)")),
         Language::choose(lang, QStringLiteral("在线率"), QStringLiteral("Online rate"))});
    signal.touch();
}

} // namespace qv
