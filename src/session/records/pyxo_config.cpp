/*
 * Keeps a 36-byte record in relaxed atomics, replaced byte by byte, and copies processor
 * descriptions.
 */
#include "session/records/pyxo_config.h"

PyxoConfig gPyxoConfig;

PyxoConfig::PyxoConfig() {
  for (int i = 0; i < kRecordBytes; ++i) m_bytes[i].store(0, std::memory_order_relaxed);
  // Byte 34 starts at 1, so receiver reports are on until an update clears it.
  for (int i : {28, 29, 30, 34}) m_bytes[i].store(1, std::memory_order_relaxed);
}

void PyxoConfig::Deprecated_UpdateMediaEngineMobileConfig(const MediaEngineMobileConfig* config) {
  if (!config) return;
  for (int i = 0; i < kRecordBytes; ++i) m_bytes[i].store(config->bytes[i], std::memory_order_relaxed);
}

uint8_t PyxoConfig::GetByte(int index) const {
  return index >= 0 && index < kRecordBytes ? m_bytes[index].load(std::memory_order_relaxed) : 0;
}

void stMediaEngineAbilityDef::CopyFrom(const stMediaEngineAbilityDef& other) {
  // Saved first, since the whole-struct assignment overwrites it.
  const uint32_t spare = cpu.spare;
  cpu = other.cpu;
  cpu.spare = spare;
}
