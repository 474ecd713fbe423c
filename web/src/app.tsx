import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { AboutDialog } from './about-dialog';
import { ForgetKeyDialog } from './forget-key-dialog';
import { APP_VERSION } from './build-settings';
import { inShell } from './bridge';
import { Feedback } from './feedback';
import { BusyLabel, CheckIcon, Logo, MoonIcon, RestoreIcon, SunIcon } from './icons';
import { Isolated } from './isolated';
import { RestoreDialog } from './restore-dialog';
import { ResultView } from './result-view';
import { StationDialog, type StationDialogState } from './station-dialog';
import { allStations, BUILTIN_STATION, type Station } from './stations';
import { SwitchDialog } from './switch-dialog';
import { switchCandidates } from './connections';
import { ClientStep } from './steps/client-step';
import { KEY_FORM_ID, KeyStep } from './steps/key-step';
import { ModelsStep } from './steps/models-step';
import { StationsStep } from './steps/stations-step';
import { applyTheme, loadTheme, type Theme } from './theme';
import { type KeySource, useWizard, type Wizard } from './wizard';
import './app.css';

/** The station a switch moves the other clients to, and the key it may fetch with. */
export interface SwitchRequest {
  station: Station;
  keySource: KeySource | null;
}

const STEP_LABELS = ['中转站', '客户端', 'API 密钥', '选择模型'];

function stepHeading(step: number, stationName: string): { title: string; line: ComponentChildren } {
  switch (step) {
    case 0:
      return {
        title: '选择中转站',
        line: BUILTIN_STATION ? '默认使用 ferrolink，也可以选择其他中转站。' : '选择要使用的中转站，也可以添加其他中转站。',
      };
    case 1:
      return { title: '选择要导入的客户端', line: '先选择产品，再选择你实际使用的入口。' };
    case 2:
      return {
        title: '输入你的 API 密钥',
        line: (
          <>
            使用 <Isolated text={stationName} /> 的密钥，获取你可以选择的模型。
          </>
        ),
      };
    default:
      return { title: '选择要导入的模型', line: '勾选需要的模型，并指定一个默认模型。' };
  }
}

export function App() {
  const wizard = useWizard();
  const [theme, setTheme] = useState<Theme>(loadTheme);
  // A build without a built-in station starts with nothing to choose: the first thing to do is add one.
  const [stationDialog, setStationDialog] = useState<StationDialogState | null>(() =>
    wizard.station === null ? { editing: null } : null,
  );
  const [restoreOpen, setRestoreOpen] = useState(false);
  const [aboutOpen, setAboutOpen] = useState(false);
  const [switching, setSwitching] = useState<SwitchRequest | null>(null);
  const dialogOpen =
    stationDialog !== null || restoreOpen || aboutOpen || switching !== null || wizard.forgetRequest !== null;

  function openSwitch(request: SwitchRequest) {
    wizard.leaveForSwitch();
    setSwitching(request);
  }

  // Before the first paint, so a dark page never flashes light.
  useLayoutEffect(() => applyTheme(theme), [theme]);

  return (
    <>
      <div class="page" inert={dialogOpen}>
        <Header
          theme={theme}
          busy={wizard.busy}
          onTheme={() => setTheme(theme === 'light' ? 'dark' : 'light')}
          onRestore={() => setRestoreOpen(true)}
        />
        <main class="main">
          <Intro sandbox={wizard.status?.sandbox === true} />
          <Stepper wizard={wizard} />
          <WizardCard wizard={wizard} onStationDialog={setStationDialog} onSwitch={openSwitch} />
          <p class="below-card">
            <span>导入前自动备份原配置</span>
            {(wizard.clientStatus?.hasBackup || wizard.clientStatus?.stateError) && (
              <button type="button" class="link-button" disabled={wizard.busy} onClick={() => setRestoreOpen(true)}>
                {`恢复 ${wizard.edition.name} 配置`}
              </button>
            )}
          </p>
        </main>
        <footer class="footer">
          <span>ferrolink</span>
          <button type="button" class="link-button" onClick={() => setAboutOpen(true)}>
            {`v${APP_VERSION} · 关于`}
          </button>
        </footer>
      </div>
      {stationDialog && (
        <StationDialog
          state={stationDialog}
          record={wizard.record}
          onApply={(record) => {
            wizard.applyRecord(record);
            setStationDialog(null);
          }}
          onClose={() => setStationDialog(null)}
          onDelete={(station, withKey) => {
            setStationDialog(null);
            void wizard.deleteStation(station, withKey);
          }}
        />
      )}
      {wizard.forgetRequest && (
        <ForgetKeyDialog
          station={wizard.forgetRequest.station}
          maskedKey={wizard.forgetRequest.maskedKey}
          onConfirm={() => void wizard.confirmForget()}
          onClose={() => wizard.askForget(null)}
        />
      )}
      {restoreOpen && (
        <RestoreDialog client={wizard.client} onRestored={wizard.restoreFinished} onClose={() => setRestoreOpen(false)} />
      )}
      {aboutOpen && <AboutDialog onClose={() => setAboutOpen(false)} />}
      {switching && (
        <SwitchDialog
          station={switching.station}
          stations={allStations(wizard.record)}
          candidates={switchCandidates(wizard.status, switching.station.baseUrl)}
          keySource={switching.keySource}
          onSwitched={wizard.refreshStatus}
          onClose={() => setSwitching(null)}
        />
      )}
    </>
  );
}

interface HeaderProps {
  theme: Theme;
  busy: boolean;
  onTheme: () => void;
  onRestore: () => void;
}

function Header({ theme, busy, onTheme, onRestore }: HeaderProps) {
  const dark = theme === 'dark';
  return (
    <header class="header">
      <Logo alt="Ferrolink" />
      <div class="header-actions">
        <button type="button" class="ghost-button" disabled={busy} onClick={onRestore}>
          <RestoreIcon />
          <span>恢复原配置</span>
        </button>
        <button
          type="button"
          class="icon-button"
          aria-label={dark ? '切换浅色外观' : '切换深色外观'}
          title={dark ? '浅色外观' : '深色外观'}
          onClick={onTheme}
        >
          {dark ? <SunIcon /> : <MoonIcon />}
        </button>
      </div>
    </header>
  );
}

function Intro({ sandbox }: { sandbox: boolean }) {
  const notice = !inShell ? '界面预览 · 获取模型和导入需使用桌面版' : sandbox ? '测试模式 · 使用独立配置目录' : '';
  return (
    <section class="intro">
      <span class="tag">本地配置</span>
      <h1>连接你的 AI 工具</h1>
      <p class="muted">从密钥到模型，按你的选择配置。</p>
      {notice && <p class="notice notice-info">{notice}</p>}
    </section>
  );
}

function Stepper({ wizard }: { wizard: Wizard }) {
  const { step, furthest, busy, importResult, discovery } = wizard;
  return (
    <nav class="stepper" aria-label="配置步骤">
      <ol>
        {STEP_LABELS.map((label, index) => {
          const current = index === step && !importResult;
          const complete = index < step || importResult !== null;
          const disabled = busy || importResult !== null || index > furthest || (index === 3 && !discovery);
          return (
            <li key={label} class={`step${current ? ' is-current' : ''}${complete ? ' is-complete' : ''}`}>
              <button
                type="button"
                disabled={disabled}
                aria-current={current ? 'step' : undefined}
                onClick={() => wizard.goTo(index)}
              >
                <span class="step-mark" aria-hidden="true">
                  {complete ? <CheckIcon size={14} /> : index + 1}
                </span>
                <span class="step-label">{label}</span>
              </button>
            </li>
          );
        })}
      </ol>
    </nav>
  );
}

interface CardProps {
  wizard: Wizard;
  onStationDialog: (state: StationDialogState) => void;
  onSwitch: (request: SwitchRequest) => void;
}

function WizardCard({ wizard, onStationDialog, onSwitch }: CardProps) {
  const titleRef = useRef<HTMLHeadingElement>(null);
  const mounted = useRef(false);
  const { step, importResult, station } = wizard;

  // Before the step is painted: a passive effect runs a frame or more later, and would
  // take the focus from a field the user (or a test) has already clicked into.
  useLayoutEffect(() => {
    if (!mounted.current) {
      mounted.current = true;
      return;
    }
    window.scrollTo(0, 0);
    titleRef.current?.focus({ preventScroll: true });
  }, [step, importResult]);

  const heading = stepHeading(step, station?.name ?? '');
  return (
    <section class="card" aria-labelledby="card-title">
      {importResult && station ? (
        <ResultView
          result={importResult}
          station={station}
          wizard={wizard}
          titleRef={titleRef}
          onSwitch={() => onSwitch({ station, keySource: wizard.switchKey })}
        />
      ) : (
        <>
          <div class="card-head">
            <p class="eyebrow">{`STEP 0${step + 1} / 04`}</p>
            <h2 id="card-title" ref={titleRef} tabIndex={-1}>
              {heading.title}
            </h2>
            <p class="muted">{heading.line}</p>
            {step === 3 && station && wizard.alreadyConnected && (
              <p class="head-note">
                {`${wizard.edition.name} 当前已在使用 `}
                <Isolated text={station.name} />
                ，导入会更新它的模型。
              </p>
            )}
          </div>
          <div class="card-body">
            {step === 0 && (
              <StationsStep
                wizard={wizard}
                onStationDialog={onStationDialog}
                onSwitch={(chosen) => onSwitch({ station: chosen, keySource: null })}
              />
            )}
            {step === 1 && <ClientStep wizard={wizard} />}
            {step === 2 && station && <KeyStep wizard={wizard} station={station} />}
            {step === 3 && wizard.discovery && <ModelsStep wizard={wizard} discovery={wizard.discovery} />}
          </div>
        </>
      )}
      <Feedback wizard={wizard} />
      <CardActions wizard={wizard} />
    </section>
  );
}

function CardActions({ wizard }: { wizard: Wizard }) {
  const { step, busy, busyAction, importResult, clientStatus } = wizard;
  if (importResult) {
    return (
      <div class="card-actions">
        <span class="hint">原配置已备份</span>
        <button type="button" class="primary-button" onClick={wizard.configureAnother}>
          配置另一个客户端
        </button>
      </div>
    );
  }
  return (
    <div class="card-actions">
      {step === 0 ? (
        <span class="hint">每次连接只使用一个中转站</span>
      ) : (
        <button type="button" class="secondary-button" disabled={busy} onClick={() => wizard.goTo(step - 1)}>
          上一步
        </button>
      )}
      {step < 2 && (
        <button
          type="button"
          class="primary-button"
          disabled={busy || wizard.station === null || (step === 1 && Boolean(clientStatus?.compatibility.blocked))}
          onClick={() => wizard.goTo(step + 1)}
        >
          下一步
        </button>
      )}
      {step === 2 && busyAction === 'discover' && (
        <button type="button" class="secondary-button" disabled={wizard.cancelling} onClick={() => void wizard.cancelFetch()}>
          取消
        </button>
      )}
      {step === 2 && (
        <button type="submit" form={KEY_FORM_ID} class="primary-button" disabled={!wizard.canFetch}>
          {busyAction === 'discover' ? <BusyLabel text="正在获取模型…" /> : '获取可用模型'}
        </button>
      )}
      {step === 3 && (
        <button type="button" class="primary-button" disabled={!wizard.canImport} onClick={wizard.importConfig}>
          {busyAction === 'import' ? <BusyLabel text="正在导入…" /> : `导入 ${wizard.edition.name}`}
        </button>
      )}
    </div>
  );
}
