#pragma once

#include "catalogue/areabarmodel.h"
#include "catalogue/linetreemodel.h"
#include "catalogue/savedselection.h"
#include "core/controlstate.h"
#include "core/modelsignal.h"
#include "host/fielddecoding.h"

#include <QSet>
#include <QStringView>
#include <functional>
#include <vector>

namespace qv {

class Clipboard;
class Focus;
class MessageBoxes;
struct SharedState;

// The line catalogue: the area bar, the hidden area selector, the line
// selector, the line tree and the search, built from the shared line list.
// Every procedure runs on the window thread and only touches the models
// below; the window layer draws them and forwards clicks to the procedures
// of the same name.
class Catalogue {
public:
    using SavedReader = std::function<SavedSelection()>;

    Catalogue(SharedState& shared, MessageBoxes& boxes, Clipboard& clipboard, Focus& focus,
              SavedReader saved = {}, DecodingKeys keys = {});
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    // Window models. AreaTxt2 is never shown; it holds the current area.
    AreaBarModel sb;
    ComboState AreaTxt2;
    ComboState IPAddrTxt;
    EditState linenametxt;
    ButtonState linenamesearch;
    LabelState linelabel;
    LineTreeModel vt1;
    // The tree is disabled while a link is up.
    bool vt1enabled = true;
    // The line menu's items: single test, connect, copy line name.
    ButtonState N17;
    ButtonState N18;
    ButtonState N19;
    // Touched after every change of the models above (the tree signals on
    // its own).
    ModelSignal signal;

    void loadlines();
    void reloadlines();
    // index: the clicked title's position in the bar.
    void areaclick(int index);
    void AreaTxt2Change();
    void AreaTxt2Change2();
    void linenamesearchClick();
    void linenametxtKeyPress(QChar key);
    // The user typed in the search box.
    void linenametxtChange(const QString& text);
    // The user picked a line in the selector; nothing else follows.
    void IPAddrTxtChange(int index);
    void vt1Click();
    void vt1DblClick() { vt1Click(); }
    void vt1HeaderClick(int column);
    void N19Click();

    // Captions of the catalogue's controls for the current language.
    void applylanguage();

    // Runs after a header click; the latency test shows its pool load there.
    void setpoolstatus(std::function<void()> poolstatus) { poolstatus_ = std::move(poolstatus); }

    const DecodingKeys& decodingkeys() const { return keys_; }

private:
    void fill(int area, std::optional<int> line);
    void buildrows(bool filtered);
    bool refused();
    SavedSelection saved() const;

    SharedState& shared_;
    MessageBoxes& boxes_;
    Clipboard& clipboard_;
    Focus& focus_;
    SavedReader saved_;
    DecodingKeys keys_;
    std::function<void()> poolstatus_;
    // An address the last tree build decoded: its line's value (held, so
    // the text stays where it is), the address field in it, the address.
    struct Decoded {
        QString line;
        QStringView field;
        QString address;
        // Whether holding line keeps its text alive; a string made from raw
        // data does not, so its place says nothing.
        bool held = false;
    };
    // The addresses the last tree build decoded, in the order it decoded
    // them: an area click, a search or a refresh rebuilds mostly the same
    // lines, and decoding is most of a build. A rebuild of the same line
    // list meets the same fields in the same order and in the same place,
    // so it recognises each by where it lies, without hashing it.
    std::vector<Decoded> decoded_;
    // A named entry of the last tree build's area: its key (held, so the
    // text stays where it is) and the position of the first entry with the
    // same key ignoring case, whose value is the line's.
    struct NamedEntry {
        QString key;
        std::size_t first = 0;
        bool held = false; // as for Decoded
    };
    std::vector<NamedEntry> named_;
    // The short fields rows have had (online rates, marks, link kinds):
    // thousands of lines repeat a few texts, so their rows share one string
    // each instead of a copy per row. Bounded, since a field may also be
    // different on every line.
    QSet<QString> texts_;
};

} // namespace qv
