# SPDX-License-Identifier: MIT
# Fuzz target of the pack reader: Unpack of an arbitrary single-volume pack.
vantrel_fuzz_target(fuzz_pack_unpack pack/PackUnpackFuzz.cpp)
target_include_directories(fuzz_pack_unpack PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(fuzz_pack_unpack PRIVATE Vantrel::pack)
# Fuzz target of the pack reader across volumes: Unpack of arbitrary bytes cut
# into several volumes, the next-disk prompt answered in turn.
vantrel_fuzz_target(fuzz_pack_volumes pack/PackVolumesFuzz.cpp)
target_include_directories(fuzz_pack_volumes PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(fuzz_pack_volumes PRIVATE Vantrel::pack)
# Fuzz target of the signed manifest block's reader.
vantrel_fuzz_target(fuzz_signed_manifest pack/SignedManifestFuzz.cpp)
target_include_directories(fuzz_signed_manifest PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(fuzz_signed_manifest PRIVATE Vantrel::packsign)
