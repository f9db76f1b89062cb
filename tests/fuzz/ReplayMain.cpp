// Runs a fuzz target without the fuzzer: its seeds, then every file named or
// found under the directories named. With --write-seeds DIR it writes the seeds
// as files into DIR (and the dictionary to DIR.dict) for a fuzzing run.
#include "FuzzTarget.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

namespace {

void run(const QByteArray &input) {
    // A copy of exactly the input's size, so that reading past its end is caught.
    std::vector<uint8_t> copy(input.begin(), input.end());
    LLVMFuzzerTestOneInput(copy.data(), copy.size());
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A dictionary entry: the word in quotes, every byte outside printable ASCII escaped.
QByteArray dictionaryLine(const QByteArray &word) {
    QByteArray line = "\"";
    for (const char c : word) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\')
            line += c;
        else
            line += "\\x" + QByteArray::number(b, 16).rightJustified(2, '0');
    }
    return line + "\"\n";
}

int writeSeeds(const QString &dir) {
    const FuzzSeeds seeds = fuzzSeeds();
    if (!QDir().mkpath(dir))
        return 1;
    for (const QByteArray &input : seeds.inputs) {
        // Named by content, as libFuzzer names its own corpus files.
        const QString name = QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha1).toHex());
        if (!writeFile(QDir(dir).filePath(name), input))
            return 1;
    }
    if (!seeds.dictionary.empty()) {
        QByteArray dict;
        for (const QByteArray &word : seeds.dictionary)
            dict += dictionaryLine(word);
        if (!writeFile(QDir::cleanPath(dir) + QStringLiteral(".dict"), dict))
            return 1;
    }
    std::printf("%zu seeds written to %s\n", seeds.inputs.size(), qPrintable(dir));
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && QByteArray(argv[1]) == "--write-seeds")
        return writeSeeds(QString::fromLocal8Bit(argv[2]));

    size_t seedCount = 0, fileCount = 0;
    for (const QByteArray &input : fuzzSeeds().inputs) {
        run(input);
        ++seedCount;
    }
    run(QByteArray()); // the empty input is always worth a try
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        QStringList files;
        if (QFileInfo(arg).isDir()) {
            QDirIterator it(arg, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
        } else if (QFileInfo(arg).isFile()) {
            files << arg;
        } // a target with no regression inputs yet has no directory
        files.sort();
        for (const QString &path : files) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
                return 1;
            }
            run(f.readAll());
            ++fileCount;
        }
    }
    std::printf("replayed %zu seeds and %zu files\n", seedCount, fileCount);
    return 0;
}
