# Development targets; each one installs what it needs.
.PHONY: setup install demo test load-all check bench clean fuzz fuzz-r platforms soak sanitize valgrind gctorture debug lint document site format current-r ci-times

setup:   ; bash tools/setup.sh
install: ; bash tools/setup.sh && bash tools/install.sh
demo:    ; bash tools/demo.sh
test:    ; bash tools/test.sh
load-all: ; bash tools/load-all.sh
bench:   ; bash bench/run.sh
fuzz:    ; bash tools/fuzz/run.sh
fuzz-r:  ; bash tools/fuzz/run-r.sh
platforms: ; bash tools/platforms.sh
soak:    ; bash tools/soak.sh
check:     ; bash tools/check.sh
document:  ; bash tools/document.sh
site:      ; bash tools/site.sh
sanitize:  ; bash tools/sanitize.sh
valgrind:  ; bash tools/valgrind.sh
gctorture: ; bash tools/gctorture.sh
debug:     ; bash tools/debug.sh
lint:      ; bash tools/lint.sh
format:    ; bash tools/lint.sh --fix
current-r: ; bash tools/current-r.sh
# CI's own size: two cores (CI_CORES names them for taskset).
CI_CORES ?= 0,1
ci-times:  ; CI_TIMES_FILE=tools/TIMES.md taskset -c $(CI_CORES) bash .ci/run
clean:   ; rm -rf .lib build docs velotarpin.Rcheck velotarpin_*.tar.gz src/*.o src/*.so
