/*
 * Wraps the host's container table. An owned Container creates its host container on construction
 * and destroys it with the object, and its setters write typed values only when creation
 * succeeded. The free readers return the caller's fallback whenever there is no container or no
 * table.
 */
#include "container.h"

#include "host_tables.h"

namespace framework {

Container::Container(int32_t id) {
  // Without the table the handle stays null, so every setter does nothing and Get answers null.
  if (t_C4DOS_Bc != nullptr) {
    container_ = t_C4DOS_Bc->create(id);
  }
}

Container::~Container() {
  if (container_ != nullptr && t_C4DOS_Bc != nullptr) {
    t_C4DOS_Bc->destroy(container_);
  }
}

void Container::SetBool(int32_t key, bool value) {
  if (container_ != nullptr) {
    t_C4DOS_Bc->setBool(container_, key, value);
  }
}

void Container::SetFloat(int32_t key, double value) {
  if (container_ != nullptr) {
    t_C4DOS_Bc->setFloat(container_, key, value);
  }
}

void Container::SetInt32(int32_t key, int32_t value) {
  if (container_ != nullptr) {
    t_C4DOS_Bc->setInt32(container_, key, value);
  }
}

bool ContainerBool(const HostContainer *container, int32_t key, bool fallback) {
  // The host is only asked when both the container and the table exist; it is handed the same
  // fallback for a missing key.
  return container != nullptr && t_C4DOS_Bc != nullptr ? t_C4DOS_Bc->getBool(container, key, fallback) : fallback;
}

double ContainerFloat(const HostContainer *container, int32_t key, double fallback) {
  return container != nullptr && t_C4DOS_Bc != nullptr ? t_C4DOS_Bc->getFloat(container, key, fallback) : fallback;
}

int32_t ContainerInt32(const HostContainer *container, int32_t key, int32_t fallback) {
  return container != nullptr && t_C4DOS_Bc != nullptr ? t_C4DOS_Bc->getInt32(container, key, fallback) : fallback;
}

}  // namespace framework
