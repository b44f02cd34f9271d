// The line list document as the server sends it: read by the line list
// procedure into the shared state, then shown by the catalogue. What is read
// must be written back and read again to the same list.

#include "../tests/catalogue/cataloguesupport.h"
#include "catalogue/catalogue.h"
#include "core/sharedstate.h"
#include "fuzzsupport.h"
#include "service/linelistprocedure.h"
#include "support/recordingmessageboxes.h"

using namespace qv;

namespace {

// The list as a document of the same shape.
QString render(const LineList& list) {
    // Each section becomes a "[name]" line followed by one line per entry, "key=value" when named
    // and the bare key otherwise, so it is the same shape that LineList::parse reads.
    QString text;
    for (const LineList::Section& section : list.sections()) {
        text += u'[' + section.name + QStringLiteral("]\n");
        for (const LineList::Entry& entry : section.entries)
            text += entry.named ? entry.key + u'=' + entry.value + u'\n' : entry.key + u'\n';
    }
    return text;
}

// Lists match only when their sections and the entries within them agree in order, name, key,
// value and named flag.
bool same(const LineList& a, const LineList& b) {
    if (a.sections().size() != b.sections().size())
        return false;
    for (size_t i = 0; i < a.sections().size(); ++i) {
        const auto& x = a.sections()[i];
        const auto& y = b.sections()[i];
        if (x.name != y.name || x.entries.size() != y.entries.size())
            return false;
        for (size_t j = 0; j < x.entries.size(); ++j)
            if (x.entries[j].key != y.entries[j].key || x.entries[j].value != y.entries[j].value ||
                x.entries[j].named != y.entries[j].named)
                return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // The search text and click index come before the document, so everything after them is the
    // document.
    const QString search = fuzz::nextPart(input, 32);
    const int click = input.ConsumeIntegralInRange(-1, 8);
    const QString document = fuzz::lastPart(input);

    SharedState state;
    loadlinelist(state, document);
    const LineList& list = state.linelist;
    for (const auto& section : list.sections()) {
        // A line break in a name or entry would split its rendered line in two and break the round
        // trip below.
        QV_FUZZ_CHECK(!section.name.contains(u'\n') && !section.name.contains(u'\r'));
        QV_FUZZ_CHECK(list.section(section.name) != nullptr);
        for (const auto& entry : section.entries) {
            QV_FUZZ_CHECK(!entry.key.contains(u'\n') && !entry.value.contains(u'\n'));
            // An unnamed key holding '=' would render as "key=value" and read back as a named
            // entry.
            QV_FUZZ_CHECK(entry.named || !entry.key.contains(u'='));
        }
        (void)list.keys(section.name);
    }
    // Rendering the parsed list and parsing it again must give the same list.
    QV_FUZZ_CHECK(same(LineList::parse(render(list)), list));

    test::RecordingMessageBoxes boxes;
    test::RecordingClipboard clipboard;
    test::RecordingFocus focus;
    Catalogue catalogue(state, boxes, clipboard, focus);
    // The lines are loaded into the catalogue before the click and search act on them.
    catalogue.loadlines();
    catalogue.areaclick(click);
    catalogue.linenametxtChange(search);
    catalogue.linenamesearchClick();
    return 0;
}
