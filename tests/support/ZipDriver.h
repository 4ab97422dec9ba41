#pragma once
// A small writer and reader of unsplit zip archives for tests, built on the
// archive base object the way the suite's archive writer and reader use
// it: the headers are written and read here, the entry data is moved by the
// zip workers, which run through TZip::RunWorker (header only: tests that
// use it link the transfer library).

#include "transfer/AesLib.h"
#include "transfer/ExtFileTools.h"
#include "transfer/FileErrors.h"
#include "transfer/ZipBase.h"
#include "transfer/ZipDirectory.h"
#include "transfer/ZipThreads.h"

#include <QFileInfo>
#include <memory>

// Writes entries one by one; Finish() writes the central directory and the
// end record and puts the archive in place.
class TTestZipWriter : public TZip {
public:
  explicit TTestZipWriter(const QString& path, const QString& password = {}, int keyMode = 3, int bufSize = 65536)
      : TZip(path, PasswordBytes(password), keyMode, bufSize, TZipOpenMode::zmCreate)
  {
  }

  // Adds the file source as entry name: deflated with compress (when not
  // empty), AES-encrypted in an encrypted archive. The worker's result code.
  int AddFile(const QString& source, const QString& name, bool compress)
  {
    const qint64 size = QFileInfo(source).size();
    return Add(name, size, compress, [&](TStream* z) {
      return std::make_unique<TZipWriteThread>(source, FEncryption.get(), z, Deflated(size, compress), SpeedLimit(),
                                               FBufferSize, FPriority, FOnProgress);
    });
  }
  int AddStream(std::unique_ptr<TStream> source, const QString& name, bool compress)
  {
    const qint64 size = source->Size();
    return Add(name, size, compress, [&](TStream* z) {
      return std::make_unique<TZipWriteThread>(std::move(source), FEncryption.get(), z, Deflated(size, compress),
                                               SpeedLimit(), FBufferSize, FPriority, FOnProgress);
    });
  }

  // Re-reads entry index with a verify worker: its result code.
  int Verify(int index)
  {
    const TPkHeader& h = *Entry(index).Header;
    if (h.CSize < 1)
      return 0;
    TZipFileInfo info;
    FStream->SetPosition(h.Offset);
    if (!ReadZipLocalHeader(*FStream, info))
      return TCopyResult::OpZip | TCopyResult::ClassError | TCopyResult::ReadFile;
    TZipVerifyThread worker((h.GpFlag & TZipFlag::Encrypted) ? FEncryption.get() : nullptr, h.CRC, *FStream,
                            h.CSize, h.USize, h.CompMethod != TZipMethod::Stored, SpeedLimit(), FBufferSize,
                            FPriority);
    return RunWorker(worker);
  }

  void Finish()
  {
    const qint64 dirStart = FStream->Size();
    FStream->SetPosition(dirStart);
    for (const TEntry& e : FFileList) {
      const TPkHeader& h = *e.Header;
      TZipCentralHeader c;
      c.VersionMadeBy = c.VersionNeeded = h.PkVersion;
      c.Flags = h.GpFlag;
      c.Method = h.CompMethod;
      c.DosTime = h.TimeStamp;
      c.Crc = h.CRC;
      c.CSize = quint32(h.CSize);
      c.USize = quint32(h.USize);
      c.ExternalAttr = h.Attr;
      c.LocalOffset = quint32(h.Offset);
      c.Name = h.FName;
      if (h.EncMode != 0)
        c.Extra = AesField(h.EncVers, h.EncMeth).Bytes();
      FStream->Write(c.Bytes());
    }
    TZipEndRecord end;
    end.DiskEntries = end.TotalEntries = quint16(FFileList.size());
    end.DirSize = quint32(FStream->Position() - dirStart);
    end.DirOffset = quint32(dirStart);
    FStream->Write(end.Bytes());
    FStream->Commit();
  }

  using TZip::CancelWorker;
  using TZip::SetWorkerPaused;

private:
  bool Deflated(qint64 size, bool compress) const { return size > 0 && compress; }
  TPKExtraEncField AesField(quint16 version, quint16 method) const
  {
    TPKExtraEncField f = FPkExtraCrypt;
    f.Version = version;
    f.Method = method;
    return f;
  }

  template <class MakeWorker>
  int Add(const QString& name, qint64 size, bool compress, MakeWorker make)
  {
    const bool deflated = Deflated(size, compress);
    const bool ae2 = size < 20;
    TZipLocalHeader local;
    bool utf8 = false;
    local.Name = EncodeZipName(name, utf8);
    local.Flags = utf8 ? TZipFlag::Utf8 : 0;
    local.DosTime = 0x5A210000;  // 2025-01-01 00:00
    if (FEncrypt) {
      local.VersionNeeded = TZipVersion::Aes;
      local.Flags |= TZipFlag::Encrypted;
      local.Method = TZipMethod::Aes;
      local.Extra = AesField(ae2 ? 2 : 1, deflated ? TZipMethod::Deflated : TZipMethod::Stored).Bytes();
    } else if (deflated) {
      local.Flags |= TZipFlag::Deflated;
      local.Method = TZipMethod::Deflated;
    }
    const qint64 offset = FStream->Position();
    FStream->Write(local.Bytes());
    auto worker = make(FStream.get());
    const int code = RunWorker(*worker);
    if (code != 0) {
      // The archive stays consistent for the next entry.
      FStream->SetSize(offset);
      FStream->SetPosition(offset);
      return code;
    }
    const quint32 crc = FEncrypt && ae2 ? 0 : worker->Crc();
    FStream->SetPosition(offset + 14);
    FStream->Write(TByteWriter().U32(crc).U32(quint32(worker->CompressedTotal())).U32(quint32(worker->UncompressedTotal())).Data());
    FStream->Seek(0, TSeekOrigin::soEnd);
    FFileList.push_back(
        {name, std::make_unique<TPkHeader>(TPkHeader{
                   .FName = local.Name,
                   .TimeStamp = local.DosTime,
                   .CRC = crc,
                   .PkVersion = local.VersionNeeded,
                   .GpFlag = local.Flags,
                   .Attr = 0x20,
                   .CompMethod = local.Method,
                   .EncMode = quint16(FEncrypt ? FPkExtraCrypt.Mode : 0),
                   .EncVers = quint16(FEncrypt ? (ae2 ? 2 : 1) : 0),
                   .EncMeth = quint16(FEncrypt ? (deflated ? TZipMethod::Deflated : TZipMethod::Stored) : 0),
                   .Offset = offset,
                   .CSize = worker->CompressedTotal(),
                   .USize = worker->UncompressedTotal()})});
    return 0;
  }
};

// Reads the central directory of an unsplit archive and extracts or
// compares entries through the read and compare workers.
class TTestZipReader : public TZip {
public:
  explicit TTestZipReader(const QString& path, const QString& password = {}, int bufSize = 65536)
      : TZip(path, PasswordBytes(password), 0, bufSize, TZipOpenMode::zmRead)
  {
    const TZipDirInfo dir = LocateZipDirectory(*FStream);
    ReadZipDirectory(dir, [&](quint32) -> TStream& { return *FStream; },
                     [&](quint64, TZipDirEntry& e) {
                       auto h = std::make_unique<TPkHeader>(PkHeaderOf(e));
                       const QString name = h->Name();
                       FFileList.push_back({name, std::move(h)});
                     });
  }

  int IndexOf(const QString& name) const
  {
    for (int i = 0; i < Count(); ++i)
      if (Entry(i).Name == name)
        return i;
    return -1;
  }
  // Extracts entry index into the file dest through the worker's own
  // destination file.
  int ExtractToFile(int index, const QString& dest)
  {
    TZipFileInfo info;
    if (const int code = LocalInfo(index, info))
      return code;
    TZipReadThread worker(*FStream, dest, FEncryption.get(), info, SpeedLimit(), FBufferSize, FPriority,
                          FOnProgress);
    return RunWorker(worker);
  }
  // Extracts an unencrypted entry into dest; the worker reads the local header.
  int ExtractToStream(int index, TStream& dest)
  {
    FStream->SetPosition(Entry(index).Header->Offset);
    TZipReadThread worker(*FStream, dest, SpeedLimit(), FBufferSize, FPriority, FOnProgress);
    return RunWorker(worker);
  }
  int CompareToFile(int index, const QString& ref)
  {
    TZipFileInfo info;
    if (const int code = LocalInfo(index, info))
      return code;
    TZipCompareThread worker(*FStream, ref, FEncryption.get(), info, SpeedLimit(), FBufferSize, FPriority,
                             FOnProgress);
    return RunWorker(worker);
  }

  using TZip::CancelWorker;
  using TZip::SetWorkerPaused;

private:
  // The local header of entry index, leaving the archive at its data.
  int LocalInfo(int index, TZipFileInfo& info)
  {
    FStream->SetPosition(Entry(index).Header->Offset);
    if (!ReadZipLocalHeader(*FStream, info))
      return TCopyResult::OpZip | TCopyResult::ClassError | TCopyResult::ReadFile;
    return 0;
  }
};
