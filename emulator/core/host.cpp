#include "core/host.h"

#include "abi/service_tables.h"
#include "core/host_console.h"
#include "core/host_kernel.h"
#include "core/journal.h"
#include "services/dialogs.h"
#include "services/document.h"
#include "services/plugins.h"
#include "services/preferences.h"
#include "services/resources.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hostemu {
namespace {

// Tables the module never calls: present, so a module can bind, but empty.
HostTableHeader g_emptyTables[HOST_TABLE_COUNT] = {};

void fillRecord(HostRecord &record) {
  for (int i = 0; i < HOST_TABLE_COUNT; ++i) {
    g_emptyTables[i].size = sizeof(HostTableHeader);
    record.tables[i] = &g_emptyTables[i];
  }
#define HOSTEMU_FILL_TABLE(name, table) record.tables[HOST_TABLE_##name] = serviceTable<table>();
  HOST_SERVICE_TABLE_LIST(HOSTEMU_FILL_TABLE)
#undef HOSTEMU_FILL_TABLE
}

}  // namespace

Host *Host::current_ = nullptr;

Host::Host(HostOptions options) : options_(std::move(options)) {
  if (current_ != nullptr) {
    std::fputs("hostemu: only one host may exist at a time\n", stderr);
    std::abort();
  }
  current_ = this;
  record_.version = options_.version;
  fillRecord(record_);
  journal_ = std::make_unique<Journal>();
  console_ = std::make_unique<Console>();
  kernel_ = std::make_unique<Kernel>(*this);
  preferences_ = std::make_unique<Preferences>(*this);
  resources_ = std::make_unique<Resources>(*this);
  plugins_ = std::make_unique<Plugins>(*this);
  dialogs_ = std::make_unique<Dialogs>(*this);
}

Host::~Host() {
  // Dialogs and plug-ins hold module objects; they go before the kernel that
  // allocated them. Plug-ins go first: destroying a command destroys its
  // dialog, which gives its host dialog back.
  document_.reset();
  plugins_.reset();
  dialogs_.reset();
  resources_.reset();
  preferences_.reset();
  kernel_.reset();
  current_ = nullptr;
}

void Host::noHostAlive() {
  std::fputs("hostemu: a service table was called with no host alive\n", stderr);
  std::abort();
}

void Host::noteServiceFailure(const char *service, bool outOfMemory, const char *what) noexcept {
  if (serviceFailure_)
    return;
  serviceFailure_.service = service;
  serviceFailure_.outOfMemory = outOfMemory;
  std::strncpy(serviceFailure_.what, what ? what : "", sizeof serviceFailure_.what - 1);
}

void Host::setActiveDocument(std::unique_ptr<Document> document) {
  document_ = std::move(document);
}

std::unique_ptr<Document> Host::takeActiveDocument() {
  return std::move(document_);
}

}  // namespace hostemu
