import { useEffect, useState } from 'react';
import { has_default_credentials, is_signed_in, sign_out } from '../store/credentials';
import { AdminPanel } from './admin-panel';
import { SecurePasswordDialog } from './secure-password-dialog';
import { SignInScreen } from './sign-in-screen';
import './admin.css';

interface GateState {
  ready: boolean;
  signed_in: boolean;
  must_set_password: boolean;
}

const NOT_READY: GateState = { ready: false, signed_in: false, must_set_password: false };

/** The sign-in screen, or the console with the secure-password dialog over it while the factory credentials are in use. */
export function AdminGate() {
  const [gate, set_gate] = useState<GateState>(NOT_READY);

  useEffect(() => {
    let live = true;
    void (async () => {
      const signed_in = is_signed_in();
      const must_set_password = signed_in && (await has_default_credentials());
      if (live) set_gate({ ready: true, signed_in, must_set_password });
    })();
    return () => {
      live = false;
    };
  }, []);

  if (!gate.ready) return null;
  if (!gate.signed_in) {
    return <SignInScreen on_signed_in={(must_set_password) => set_gate({ ready: true, signed_in: true, must_set_password })} />;
  }

  function log_out() {
    sign_out();
    set_gate({ ready: true, signed_in: false, must_set_password: false });
  }

  return (
    <>
      <AdminPanel on_logout={log_out} inert={gate.must_set_password} />
      {gate.must_set_password && <SecurePasswordDialog on_done={() => set_gate({ ...gate, must_set_password: false })} />}
    </>
  );
}
