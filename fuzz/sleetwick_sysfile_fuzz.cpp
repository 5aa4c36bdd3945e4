// System files: statements, records, the lookups the decoding runs, the command
// tree and the browser's view of every statement.
#include "hci/CommandBrowser.h"
#include "hci/SysFile.h"

#include <QBuffer>

#include <cstdint>

// Parses the input as a system file and feeds the results back into the code that uses them:
// record codes into the lookups, tree entries into the browser, browser rows into the command line
// builder. Results are dropped and nothing is compared, so only a crash, a hang or a sanitizer
// report counts as a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    SysFileStore store;
    store.parse(&buffer, QStringLiteral("fuzz"));
    for (const SysFileRecord& r : store.records()) {
        // Looking up codes taken from the store itself makes the searches reach matching records,
        // which invented codes would rarely do.
        store.findByCode(r.code());
        store.findEvent(r.code(), r.subCode());
        store.findErrorCode(r.code());
        arrayCountIndex(r);
        lengthParamIndex(arrayElementParams(r));
    }
    const QList<SysFileStatement> statements = readStatements(&buffer);
    const QList<TreeEntry> tree =
        buildCommandTree(statements, {QStringLiteral("Command Status Event"), QStringLiteral("Command Complete Event")},
                         false);
    const QMap<QString, QString> testCmdMap = {{QStringLiteral("[Test_Transmitter_Command]"), QStringLiteral("10")}};
    for (const TreeEntry& top : tree)
        for (const TreeEntry& item : top.children) {
            const BrowserView v = browseStatement(top.text, item.data, top.data, false, testCmdMap);
            // Both lists grow by one entry per row, so values and lengths stay matched by index.
            QStringList values, lengths;
            for (const BrowserRow& row : v.rows) {
                values << row.value;
                lengths << row.length;
            }
            hciCommandLine(v.packetType, values, lengths);
            arrayElementRows(v.arrayTemplates, 3);
        }
    return 0;
}
